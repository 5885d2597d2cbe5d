import "internal"

// The copy button before a press.
CopyButtonSheet {}
