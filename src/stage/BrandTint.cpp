#include "BrandTint.h"

#include "AppSkin.h"

QColor BrandTint::of(const QString& brand) const
{
    return AppBrands::tint(AppBrands::fromName(brand).value_or(AppBrand::generic));
}
