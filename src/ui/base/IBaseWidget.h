#pragma once
// How a language change reaches a window's texts: a window that shows translated texts
// re-assigns them here. GUI thread.
class IBaseWidget
{
public:
    virtual ~IBaseWidget() = default;
    virtual void retranslateUi() {}
};
