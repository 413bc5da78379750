#pragma once
// The open dialog and message boxes.

#include <string>

#include "ui/Controls.h"

// Filter is "Name|*.ext[;*.ext2]|Name2|..."; Execute shows the dialog in InitialDir and, when
// the user chooses a file, sets FileName to its full path and returns true.
class TOpenDialog : public TComponent
{
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

    std::string Filter;
    int FilterIndex = 1;
    std::string Title;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;

    bool Execute();
};

// An information box titled with the application's title.
void ShowMessage(const std::string& Msg);
