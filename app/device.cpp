/*
 * Sizes a window to its picture and, once the window is shown, starts a timer whose tick closes it
 * and asks the application to terminate.
 */
#include "app/device.h"

Tfrmdevice* frmdevice = nullptr;

namespace {
// Has to run before InitializeForm, so that the names in the form description can be matched to
// these members.
void DescribeDeviceForm()
{
    static bool described = false;
    if (described)
        return;
    described = true;
    RegisterUiClasses();
    DescribeClass<Tfrmdevice, TForm>("Tfrmdevice")
        .Field("Image", &Tfrmdevice::Image)
        .Field("Timer", &Tfrmdevice::Timer)
        .Method("SendMidiMessageViaNet", &Tfrmdevice::SendMidiMessageViaNet)
        .Method("FormCreate", &Tfrmdevice::FormCreate)
        .Method("TimerTimer", &Tfrmdevice::TimerTimer)
        .Method("FormShow", &Tfrmdevice::FormShow);
}
} // namespace

Tfrmdevice::Tfrmdevice(TComponent* AOwner) : TForm(AOwner)
{
    DescribeDeviceForm();
    InitializeForm("device.dfm");
}

void Tfrmdevice::SendMidiMessageViaNet(uint32_t Message) {}

void Tfrmdevice::FormCreate(TObject* Sender)
{
    SetWidth(Image->Width());
    SetHeight(Image->Height());
}

void Tfrmdevice::TimerTimer(TObject* Sender)
{
    Close();
    Application->Terminate();
}

void Tfrmdevice::FormShow(TObject* Sender)
{
    Timer->SetEnabled(true);
}
