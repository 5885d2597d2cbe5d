/*
 * Picks a step's view and size bounds by testing cases in a fixed order: skin first, then kind,
 * with the artifact type checked for three kinds only. choose() returns the first match, and of()
 * repacks it as a map whose keys QML reads by name.
 */
#include "StepCardChoice.h"

namespace {

constexpr int kCardWidth = 640;

StepCardChoice::Choice window(const char* card, int maxWidth, int minHeight, int maxHeight)
{
    return {QString::fromLatin1(card), maxWidth, minHeight, maxHeight, true};
}

// Zero heights and a false framed leave the height unbounded and the card to hold itself to 640.
StepCardChoice::Choice card(const char* name)
{
    return {QString::fromLatin1(name), kCardWidth, 0, 0, false};
}

} // namespace

StepCardChoice::Choice StepCardChoice::choose(bool hasSkin, const QString& skinCard, const QString& kind,
                                              const QString& artifactType)
{
    // An unknown skin name falls through to the kind, so a skinned step of kind "shell" can still
    // get "terminal".
    if (hasSkin) {
        if (skinCard == u"browser")
            return window("browser", 640, 240, 360);
        if (skinCard == u"codeEditor")
            return window("codeEditor", 640, 240, 360);
        if (skinCard == u"genericApp")
            return window("genericApp", 640, 200, 360);
    }
    if (kind == u"shell" || kind == u"powershell")
        return card("terminal");
    if (kind == u"webSearch")
        return card("webSearch");
    if (kind == u"appOp")
        return card("appOp");
    if (kind == u"finder" && artifactType == u"directory")
        return window("finder", 640, 220, 360);
    // A "sheet" step with an empty artifactType misses this case and ends at "generic", 640 wide
    // and unframed.
    if (kind == u"sheet" && artifactType == u"sheet")
        return window("sheet", 680, 220, 360);
    if (kind == u"fileCreated" && artifactType == u"fileCreated")
        return window("fileCreated", 460, 0, 300);
    // fileOp, generic, a listing/table/created-file step without its artifact, and any kind this
    // build does not know.
    return card("generic");
}

QVariantMap StepCardChoice::of(bool hasSkin, const QString& skinCard, const QString& kind,
                               const QString& artifactType)
{
    const Choice c = choose(hasSkin, skinCard, kind, artifactType);
    return {{QStringLiteral("card"), c.card},
            {QStringLiteral("maxWidth"), c.maxWidth},
            {QStringLiteral("minHeight"), c.minHeight},
            {QStringLiteral("maxHeight"), c.maxHeight},
            {QStringLiteral("framed"), c.framed}};
}
