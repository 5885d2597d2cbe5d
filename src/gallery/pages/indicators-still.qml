import "internal"

// The same indicators with reduce-motion on (a page whose state is "still"): their still looks.
IndicatorsSheet {}
