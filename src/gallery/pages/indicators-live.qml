import "internal"

// The animated indicators as they move, drawn at the gallery's animation time.
IndicatorsSheet {}
