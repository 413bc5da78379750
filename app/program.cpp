#include "app/device.h"
#include "app/main.h"

int main(int argc, char** argv)
{
    Application->Initialize(argc, argv);
    Application->Title = "Pelloquin";
    Application->CreateForm(frmmain);
    Application->CreateForm(frmdevice);
    Application->Run();
    return 0;
}
