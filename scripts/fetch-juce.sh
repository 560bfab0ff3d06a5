#!/usr/bin/env bash
# Fetches and unpacks Debian's JUCE 8 source package (trixie) into a cache
# outside the clone, through a private apt configuration. The machine's own
# apt sources are read for the archive's address and never changed.
# Prints the unpacked folder on stdout.
set -euo pipefail

cache="${TESK_CACHE:-$HOME/.cache/tesk}"
dest="$cache/juce"
if [ -f "$dest/CMakeLists.txt" ] && [ -f "$dest/.tesk-ready" ]; then
    echo "$dest"
    exit 0
fi

archive_url() {
    local url=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        url=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' /etc/apt/sources.list.d/*.sources |
              grep -v -- '-security' | head -n1 || true)
    fi
    if [ -z "$url" ] && [ -f /etc/apt/sources.list ]; then
        url=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
              /etc/apt/sources.list | grep -v -- '-security' | head -n1 || true)
    fi
    echo "$url"
}

url=$(archive_url)
if [ -z "$url" ]; then
    echo "fetch-juce: no Debian archive found in the machine's apt sources" >&2
    exit 1
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $url trixie main" >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")

apt-get "${apt_opts[@]}" update >&2
rm -rf "$cache/src" && mkdir -p "$cache/src"
(cd "$cache/src" && apt-get "${apt_opts[@]}" source --download-only juce >&2)
dsc=$(ls "$cache"/src/juce_*.dsc | head -n1)
rm -rf "$dest"
dpkg-source -x "$dsc" "$dest" >&2

touch "$dest/.tesk-ready"
echo "$dest"
