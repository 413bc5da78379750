#include <QApplication>

#include "app/device.h"
#include "app/main.h"
#include "midi/cmpMidiOutput.h"

int main(int argc, char** argv)
{
    // The engine's units register their stored classes, and with them the track clipboard
    // format, before any form is read.
    RegisterEngineClasses();

    // The program takes no options, so Qt is given the program's name alone and none of its own
    // command-line options (-platform, -style, ...) can change the program.
    static char defaultName[] = "pelloquin";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : defaultName, nullptr};
    // The Qt application lives in this frame, so that it goes before the library's own statics
    // at exit; the application object takes it over instead of making one.
    QApplication qt(qtArgc, qtArgv);
    Application->Initialize(qtArgc, qtArgv);
    Application->Title = "Pelloquin";
    Application->CreateForm(frmmain);
    Application->CreateForm(frmdevice);
    Application->Run();
    // The output ports' finalisation runs here, once the windows and their ports are freed and
    // before any static destructor, so that it never meets a half-destroyed output layer.
    FreePhysicalPorts();
    return 0;
}
