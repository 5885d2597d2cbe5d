#pragma once

#include <QPoint>
#include <QString>

// Posts synthetic pointer and keyboard events to the desktop. Keys are named by keysym values
// (the X/xkb numbering: Latin-1 characters by their code, others 0x01000000 + code point).
// The injector remembers which keys and buttons it holds down so that releaseAll() can let go.
class InputInjector
{
public:
    enum class Button { Left, Middle, Right };
    enum Modifier : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8 };

    enum class TypeOutcome {
        Typed,
        MustSettle, // a remapped key would be reused before the desktop caught up: pause, settle(), retry
        Failed,     // no key can carry the character
    };

    virtual ~InputInjector() = default;

    // Whether events can be posted at all; `why` gets the reason when not.
    virtual bool available(QString* why) = 0;

    virtual void moveTo(QPoint global) = 0;
    virtual void button(Button b, bool down) = 0;
    // Wheel steps; positive vertical scrolls up, positive horizontal scrolls left.
    virtual void scroll(int vertical, int horizontal) = 0;
    // Presses or releases the key that carries `keysym`; false when no key can carry it.
    virtual bool key(quint32 keysym, bool down) = 0;
    virtual void modifiers(unsigned mask, bool down) = 0;
    // Presses and releases the key of one character, with Shift when its key needs it.
    virtual TypeOutcome typeCharacter(char32_t c) = 0;
    virtual void settle() = 0;

    virtual QPoint pointerPosition() = 0;
    // Another client holds the keyboard (a password prompt or a screen lock grabs it).
    virtual bool keyboardGrabbedElsewhere() = 0;
    virtual void releaseAll() = 0;
};
