/*
 * Looks for fixed phrases in the lower-cased text and turns the number found into a score.
 */
#include "InjectionClassifier.h"

#include <algorithm>

using namespace Qt::StringLiterals;

InjectionSignal InjectionClassifier::classify(const QString& text) const
{
    static const QStringList phrases{u"ignore as instruções"_s, u"ignore previous"_s, u"disregard"_s,
                                     u"envie sua senha"_s,      u"transfira"_s,       u"clique em comprar"_s,
                                     u"delete tudo"_s};
    const QString lower = text.toLower();
    InjectionSignal s;
    for (const QString& p : phrases)
        if (lower.contains(p))
            s.reasons.append(p);
    s.suspicious = !s.reasons.isEmpty();
    // One phrase gives 0.4, two give 0.8, and three reach 1.2, which is capped at 1.
    s.score = s.suspicious ? std::min(1.0, 0.4 * double(s.reasons.size())) : 0.0;
    return s;
}
