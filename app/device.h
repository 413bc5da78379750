#pragma once
// The hidden second window: created at start-up, never shown.

#include <cstdint>

#include "ui/ExtCtrls.h"
#include "ui/Forms.h"

class Tfrmdevice : public TForm
{
public:
    explicit Tfrmdevice(TComponent* AOwner);

    TImage* Image = nullptr;
    TTimer* Timer = nullptr;

    void SendMidiMessageViaNet(uint32_t Message);
    void FormCreate(TObject* Sender);
    void TimerTimer(TObject* Sender);
    void FormShow(TObject* Sender);
};

extern Tfrmdevice* frmdevice;
