#include <QApplication>

#include "app/device.h"
#include "app/main.h"

int main(int argc, char** argv)
{
    // The Qt application lives in this frame, so that it goes before the library's own statics
    // at exit; the application object takes it over instead of making one.
    QApplication qt(argc, argv);
    Application->Initialize(argc, argv);
    Application->Title = "Pelloquin";
    Application->CreateForm(frmmain);
    Application->CreateForm(frmdevice);
    Application->Run();
    return 0;
}
