#pragma once
// A stand-in for a window's form in stored-form tests: it writes the components it owns as its
// children, in the order they were made, as a form does.

#include "rtl/Classes.h"

class TTestForm : public TComponent
{
public:
    using TComponent::TComponent;
    void GetChildren(const TGetChildProc& Proc, TComponent*) override
    {
        for (int i = 0; i < ComponentCount(); ++i)
            Proc(Components(i));
    }
};
