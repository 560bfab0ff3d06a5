#pragma once

// A notice from the editor to the audio thread, passed through the
// processor's lock-free command queue.
struct Command
{
    enum Type : int
    {
        play = 0,        // release the slice's voices and audition it afresh
        stop = 1,        // release the slice's voices
        sliceChanged = 2 // restart the slice if it sounds, with its new settings
    };

    int type = -1;
    int sliceIndex = -1;
};
