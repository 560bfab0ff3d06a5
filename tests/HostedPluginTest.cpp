/*
 * Checks what a DAW learns about the plug-in: the scanned description, and buses, MIDI, tail and
 * parameters through JUCE's hosting. It also reads details that hosting doesn't expose, through
 * raw VST3 interfaces. readComponentInfo reaches the instance's IComponent through an extensions
 * visitor. readFactoryClasses opens the binary directly, calls its entry points and reads the
 * factory without creating an instance.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

// Read by the header that follows, so it must come first; with it set, that header brings in the
// SDK's declarations only.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace
{
juce::String fromVst (const Steinberg::Vst::TChar* text)
{
    // VST3 strings are zero-terminated 16-bit UTF-16 units, so they are read through JUCE's UTF-16
    // pointer up to that terminator.
    return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
}

// What a DAW reads straight from the component: its event buses, and its
// units and program lists (JUCE's hosting shows programs only through a
// program-change parameter, which a plug-in with one program does not have).
struct ComponentInfo
{
    juce::StringArray eventInputs, eventOutputs;
    int midiInputChannels = 0;
    juce::StringArray unitNames, listNames, programNames;
};

void readEventBuses (Steinberg::Vst::IComponent& component, ComponentInfo& info)
{
    // One loop serves both directions; a bus whose info can't be read is skipped rather than
    // recorded.
    for (const auto direction : { Steinberg::Vst::kInput, Steinberg::Vst::kOutput })
    {
        for (Steinberg::int32 i = 0; i < component.getBusCount (Steinberg::Vst::kEvent, direction); ++i)
        {
            Steinberg::Vst::BusInfo bus {};
            if (component.getBusInfo (Steinberg::Vst::kEvent, direction, i, bus) != Steinberg::kResultOk)
                continue;
            (direction == Steinberg::Vst::kInput ? info.eventInputs : info.eventOutputs).add (fromVst (bus.name));
            if (direction == Steinberg::Vst::kInput)
                info.midiInputChannels = bus.channelCount;
        }
    }
}

void readPrograms (Steinberg::Vst::IUnitInfo& units, ComponentInfo& info)
{
    Steinberg::Vst::UnitInfo unit {};
    for (Steinberg::int32 i = 0; i < units.getUnitCount(); ++i)
        if (units.getUnitInfo (i, unit) == Steinberg::kResultOk)
            info.unitNames.add (fromVst (unit.name));

    Steinberg::Vst::ProgramListInfo list {};
    for (Steinberg::int32 i = 0; i < units.getProgramListCount(); ++i)
    {
        if (units.getProgramListInfo (i, list) != Steinberg::kResultOk)
            continue;
        info.listNames.add (fromVst (list.name));
        for (Steinberg::int32 p = 0; p < list.programCount; ++p)
        {
            // Zero-filled first, and getProgramName's result is not checked, so a name that can't
            // be read adds an empty string.
            Steinberg::Vst::String128 name {};
            units.getProgramName (list.id, p, name);
            info.programNames.add (fromVst (name));
        }
    }
}

ComponentInfo readComponentInfo (juce::AudioPluginInstance& plugin)
{
    // Only the VST3 branch is overridden, so for any other format result stays empty.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            if (component == nullptr)
                return;

            readEventBuses (*component, result);
            // The smart pointer queries the component for IUnitInfo and releases it at scope end;
            // a component without it yields no unit or program names.
            if (Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (component); units != nullptr)
                readPrograms (*units, result);
        }

        ComponentInfo result;
    };

    Visitor visitor;
    plugin.getExtensions (visitor);
    return visitor.result;
}

// The classes as a DAW reads them from the module's factory. A project names
// the plug-in by these identifiers, so they must never change.
struct FactoryClass
{
    std::array<unsigned char, 16> id {};
    juce::String name;
    Steinberg::uint32 flags = 0;
};

std::map<juce::String, FactoryClass> readFactoryClasses()
{
    // Declared first, so the library stays loaded until after ModuleExit and the factory's
    // release.
    juce::DynamicLibrary module (TESK_BUNDLE_BINARY);
    using EntryFunction = bool (*) (void*);
    using FactoryFunction = Steinberg::IPluginFactory* (*) ();
    auto entry = (EntryFunction) module.getFunction ("ModuleEntry");
    auto exit = (bool (*)()) module.getFunction ("ModuleExit");
    auto getFactory = (FactoryFunction) module.getFunction ("GetPluginFactory");
    // ModuleEntry must succeed before the factory is used; if any entry point is missing, nothing
    // is called and no exit is needed.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module.getNativeHandle()))
    {
        ADD_FAILURE() << "no VST3 entry points in " << TESK_BUNDLE_BINARY;
        return {};
    }

    std::map<juce::String, FactoryClass> classes;
    {
        // Built from the raw pointer, the smart pointer queries IPluginFactory2 and holds its own
        // reference; the inner scope drops it before exit runs.
        Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory (getFactory());
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo2 info {};
            if (factory->getClassInfo2 (i, &info) != Steinberg::kResultOk)
                continue;
            // Keyed by category, so a later class in the same category replaces an earlier one.
            auto& entry = classes[info.category];
            // The class id is 16 bytes, the size of id.
            std::memcpy (entry.id.data(), info.cid, entry.id.size());
            entry.name = info.name;
            entry.flags = info.classFlags;
        }
        if (factory != nullptr)
            factory->release(); // GetPluginFactory handed over one reference
    }
    exit();
    return classes;
}
} // namespace

TEST (HostedPlugin, TheHostSeesTheInstrumentsIdentity)
{
    const auto description = HostedPlugin::describe();
    EXPECT_EQ (description.name, "Tesk Vanu (Beta)");
    EXPECT_EQ (description.manufacturerName, "Darvu");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_EQ (description.category, "Instrument|Sampler");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedPlugin, BusesMidiProgramsAndTail)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tesk Vanu (Beta)");
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_TRUE (plugin->hasEditor());

    const auto component = readComponentInfo (*plugin);
    EXPECT_EQ (component.eventInputs, juce::StringArray ("MIDI Input"));
    // No tail and no latency, so a host need neither render past the last note nor shift the
    // output.
    EXPECT_EQ (component.midiInputChannels, 16);
    EXPECT_TRUE (component.eventOutputs.isEmpty());
    EXPECT_EQ (component.unitNames, juce::StringArray ("Root Unit"));
    EXPECT_EQ (component.listNames, juce::StringArray ("Factory Presets"));
    // One list holding a single program whose name is empty.
    EXPECT_EQ (component.programNames, juce::StringArray (""));
}

TEST (HostedPlugin, ThreeAutomatableParametersComeFirstWithTheirDefaults)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* name;
        const char* defaultText;
        float defaultNormalised;
    };
    const Expected expected[] = {
        { "MIDI Mode", "Trigger", 0.0f },
        { "Note Offset", "60", 60.0f / 127.0f },
        { "Master Volume", "1.0000000", 1.0f },
    };

    const auto& parameters = plugin->getParameters();
    // The three checked here must come first; any parameters after them go unchecked.
    ASSERT_GE (parameters.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* parameter = parameters[i];
        EXPECT_EQ (parameter->getName (64), expected[i].name);
        EXPECT_TRUE (parameter->isAutomatable()) << expected[i].name;
        EXPECT_NEAR (parameter->getValue(), expected[i].defaultNormalised, 1.0e-6f) << expected[i].name;
        EXPECT_NEAR (parameter->getDefaultValue(), expected[i].defaultNormalised, 1.0e-6f) << expected[i].name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected[i].defaultText) << expected[i].name;
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
}

TEST (HostedPlugin, TheFactoryKeepsTheClassIdentifiersThatProjectsReferTo)
{
    // Built from the manufacturer code "Darv" and the plug-in code "Tesk".
    using Id = std::array<unsigned char, 16>;
    const Id componentId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'D', 'a', 'r', 'v', 'T', 'e', 's', 'k' };
    const Id controllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'D', 'a', 'r', 'v', 'T', 'e', 's', 'k' };

    // The module is loaded, entered and exited inside this call, so no plug-in instance exists
    // alongside it.
    const auto classes = readFactoryClasses();
    ASSERT_EQ (classes.count ("Audio Module Class"), 1u);
    ASSERT_EQ (classes.count ("Component Controller Class"), 1u);

    const auto& component = classes.at ("Audio Module Class");
    EXPECT_EQ (component.id, componentId);
    EXPECT_EQ (component.name, "Tesk Vanu (Beta)");
    // Only this flag is checked; other bits may be set too.
    EXPECT_NE (component.flags & Steinberg::Vst::kSimpleModeSupported, 0u);

    const auto& controller = classes.at ("Component Controller Class");
    EXPECT_EQ (controller.id, controllerId);
    EXPECT_EQ (controller.name, "Tesk Vanu (Beta)");
}
