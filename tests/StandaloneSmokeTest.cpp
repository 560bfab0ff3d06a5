/*
 * Launches the built Standalone program under X11, waits for its top-level window with the
 * expected title, interrupts it with SIGINT, and expects exit status 0 and a log without the word
 * error. StandaloneProgram forks and execs the program with stdout and stderr sent to a log file.
 * It reaps the child through isRunning, which must have seen the exit before exitedCleanly can
 * answer true.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Polls every 50 ms and returns false once the deadline passes; done is checked at least once.
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto endTime = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > endTime)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

// Opens its own display connection on each call, so it can be polled. It answers false without an
// X server and looks only at direct children of the root window.
bool hasTopLevelWindowNamed (const juce::String& title)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    bool found = false;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren && ! found; ++i)
        {
            // JUCE names its windows in UTF-8, which XFetchName does not return.
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                found = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title;
                XFree (name.value);
            }
        }
        XFree (children);
    }

    XCloseDisplay (display);
    return found;
}

// The Standalone program started with its output sent to a log file.
class StandaloneProgram
{
public:
    StandaloneProgram (const char* path, const juce::File& logFile)
    {
        pid = fork();
        if (pid == 0)
        {
            const auto log = logFile.getFullPathName();
            freopen (log.toRawUTF8(), "w", stdout);
            // stderr is duplicated onto the redirected stdout, so both streams land in the one
            // log.
            dup2 (fileno (stdout), fileno (stderr));
            execl (path, path, nullptr);
            // Reached only if execl fails; _exit skips exit handlers and does not flush stdio
            // buffers the child inherited through fork.
            _exit (127);
        }
    }

    ~StandaloneProgram()
    {
        // A program still running when the test ends is killed and reaped, so no process outlives
        // the test.
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        // Once waitpid reports the exit, exited latches and status is kept, so later calls never
        // wait on the reaped pid again.
        exited = waitpid (pid, &status, WNOHANG) == pid;
        return ! exited;
    }

    // Ctrl+C: JUCE's Standalone quits as when its window is closed.
    void interrupt() { kill (pid, SIGINT); }

    bool exitedCleanly() const { return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

private:
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
};
} // namespace

TEST (StandaloneProgramTest, OpensItsWindowAndQuitsCleanly)
{
    const auto log = juce::File::createTempFile (".log");
    {
        StandaloneProgram program (TESK_STANDALONE_PATH, log);

        EXPECT_TRUE (waitFor ([] { return hasTopLevelWindowNamed ("Tesk Vanu (Beta)"); }, 10000));
        // Staying up one more second shows it did not quit right after opening its window.
        juce::Thread::sleep (1000);
        ASSERT_TRUE (program.isRunning());

        program.interrupt();
        EXPECT_TRUE (waitFor ([&program] { return ! program.isRunning(); }, 10000));
        EXPECT_TRUE (program.exitedCleanly());
    }

    const auto output = log.loadFileAsString();
    // The whole log is printed when the check fails.
    EXPECT_FALSE (output.containsIgnoreCase ("error")) << output;
    log.deleteFile();
}
