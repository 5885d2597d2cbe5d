#pragma once

#include "InputInjector.h"

#include <memory>

// XTest input on an X display. Characters missing from the keyboard map are typed through spare
// keycodes that get the character's keysym for as long as needed.
class X11InputInjector : public InputInjector
{
public:
    explicit X11InputInjector(QString displayName = {});
    ~X11InputInjector() override;

    bool available(QString* why) override;
    void moveTo(QPoint global) override;
    void button(Button b, bool down) override;
    void scroll(int vertical, int horizontal) override;
    bool key(quint32 keysym, bool down) override;
    void modifiers(unsigned mask, bool down) override;
    TypeOutcome typeCharacter(char32_t c) override;
    void settle() override;
    QPoint pointerPosition() override;
    bool keyboardGrabbedElsewhere() override;
    void releaseAll() override;

    static quint32 keysymForCharacter(char32_t c);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
