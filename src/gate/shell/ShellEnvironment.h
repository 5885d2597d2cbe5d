// What the shell a reading stands for holds as it goes, shared by the reader's parts: the values a
// variable may hold, its functions and aliases, and what the text wrote to files; with the bounds on
// how much of it is kept. Internal to the shell reader; ShellReaderParts.h includes it.
#pragma once

#include <algorithm>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ApprovalGate::shell {

// One value a variable may hold: its items (a plain variable has one, and "$x" is ${x[0]}; the
// positional parameters are the items of the variable "@"), and whether only a run decides it.
struct Value
{
    QStringList items;
    bool open = false; // a run decides it: its one item, where it has one, is the text as written
                       // that gives it ("${XDG_CONFIG_HOME:-~/.config}"); none: what bash read
    bool operator==(const Value& o) const { return open == o.open && items == o.items; }
};

// A value only a run knows, with no text to show for it.
inline Value openValue()
{
    return Value{{}, true};
}

// How many values one variable keeps (each assignment that may have run gives one); more, and a
// command that uses it reaches ReadLimits::values.
constexpr qsizetype kMaxValues = 64;
// How many items an array's value keeps; more leave it to a run (open).
constexpr qsizetype kMaxItems = 1024;
// How many variables, functions and aliases a reading keeps track of; past it, what is assigned
// goes untracked and the reading reaches ReadLimits::braces.
constexpr qsizetype kMaxNames = 4096;

// What the text may have left in a variable: each value one of its assignments gave (where the flow
// of control leaves open which ran, every one of them), and whether it may still be unset or hold
// what the shell inherited (which only a run knows).
struct Variable
{
    QList<Value> values;
    bool unset = true;     // it may be unset
    bool inherited = true; // it may hold a value of the environment the shell started with
    bool exported = false; // the shells it starts see it
    bool overflow = false; // it may hold more values than are kept: a command using it reaches a limit
    bool associative = false; // declared with -A: its subscripts are keys, its items in an order of bash's
    // A loop grows it past the rounds the reader follows: its values are some of those it may hold,
    // and a word that expands it is ShellWord::unbounded.
    bool unbounded = false;
    bool operator==(const Variable&) const = default;
    // Whether it may hold something `was` could not: what makes a reading of a loop's body again
    // worth it.
    bool holdsMoreThan(const Variable& was) const
    {
        return (unset && !was.unset) || (inherited && !was.inherited) || (overflow && !was.overflow) ||
               (unbounded && !was.unbounded) ||
               std::any_of(values.cbegin(), values.cend(), [&](const Value& v) { return !was.values.contains(v); });
    }

    // Where it may hold what `other` does too: the values of both, up to kMaxValues.
    void widen(const Variable& other)
    {
        for (const Value& value : other.values) {
            if (!values.contains(value) && values.size() < kMaxValues)
                values.append(value);
        }
        unset = unset || other.unset;
        inherited = inherited || other.inherited;
        overflow = overflow || other.overflow || values.size() + other.values.size() > kMaxValues;
        unbounded = unbounded || other.unbounded;
    }
};

// A function the text defines: its body, and where that stands in the outermost text read
// (ReadBudget::top), wherever in it the script that defines it stands.
struct Function
{
    QString body;
    qsizetype at = 0;
    qsizetype end = 0;
};

// An action trap set, and the piece of the outermost text read that gives it.
struct Trap
{
    QString action;
    qsizetype at = 0;
    qsizetype end = 0;
};

// What the shell a reading stands for holds as it goes: its variables (the positional parameters
// are "@"), functions and aliases, and what the text wrote to files. A shell it starts gets a copy
// (cheap: the tables are shared until one is changed).
struct Environment
{
    QHash<QString, Variable> variables;
    QHash<QString, Function> functions;
    QHash<QString, QString> aliases;
    // What a file the text wrote may hold, by its path made whole (filePaths); a relative one
    // where the working folder was one only a run decides there.
    QHash<QString, QList<Value>> files;
    bool relativeFiles = false; // some of `files` go by a relative path
    QHash<QString, QStringList> filesByName; // the keys of `files` by the last part of their path
    // Files the text wrote more ways than kMaxValues keeps, or that a loop grows past the rounds
    // read (among `files`, with nothing kept): what they hold is left to a run, and a reading that
    // takes it reaches ReadLimits::values.
    QSet<QString> lostFiles;
    quint64 version = 0;         // grows whenever something above may hold what it could not before
    quint64 definitions = 0;     // grows with it where that is a function, an alias or a file
    bool untracked = false;      // a name went untracked past kMaxNames
    bool readonly = false;       // a variable may have been made read-only: assigning it may fail
    // The actions trap set, which may run at any later point (a signal, the end, an error): read
    // again whenever the variables may hold what they could not where they were last read.
    QList<Trap> traps;
    quint64 trapsRead = 0;
    bool readingTraps = false;
};

// The variable that holds the folder the shell works in: each value's items are that folder and
// then the folders pushd keeps, each a whole path; an open value is a folder only a run decides.
// Where it is unset (or inherited) the folder may be the home folder, where the engine starts. No
// name the text can give is this one.
inline const QString& workingFolderName()
{
    static const QString name = QStringLiteral(" PWD");
    return name;
}

} // namespace ApprovalGate::shell
