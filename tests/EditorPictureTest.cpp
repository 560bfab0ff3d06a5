#include "EditorTestSupport.h"

using namespace editortest;

// Renders the window as a user first sees it after an import and a few
// slices, into the build folder; the README's picture is a copy of it.
TEST_F (EditorFixture, RendersTheReadmePicture)
{
    processor.sampleBuffer = makeFourHits (44100.0);
    processor.sampleSourceRate = 44100.0;
    processor.sampleName = "four-hits.wav";
    for (int hit = 0; hit < 4; ++hit)
        processor.addSlice (0.25f + 0.5f * (float) hit, 0.45f + 0.5f * (float) hit);
    openEditor();
    editor->selectSlice (1);
    MessageLoop::runFor (300); // one refresh tick

    // The host's window paints the background behind the editor.
    juce::Image picture (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.drawImageAt (editor->createComponentSnapshot (editor->getLocalBounds()), 0, 0);
    }

    const juce::File file (TESK_PICTURE_PATH);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (written.getWidth(), 720);
    EXPECT_EQ (written.getHeight(), 640);
}
