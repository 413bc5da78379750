// MIDI input: this machine offers no input device, so nothing opens and no handle is valid.

#include "winmm/mmsystem.h"

UINT midiInGetNumDevs()
{
    return 0;
}

MMRESULT midiInOpen(HMIDIIN* handle, UINT, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (handle != nullptr)
        *handle = nullptr;
    return MMSYSERR_BADDEVICEID;
}

MMRESULT midiInStart(HMIDIIN)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInStop(HMIDIIN)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInReset(HMIDIIN)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInClose(HMIDIIN)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInPrepareHeader(HMIDIIN, LPMIDIHDR, UINT)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInUnprepareHeader(HMIDIIN, LPMIDIHDR, UINT)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT midiInAddBuffer(HMIDIIN, LPMIDIHDR, UINT)
{
    return MMSYSERR_INVALHANDLE;
}
