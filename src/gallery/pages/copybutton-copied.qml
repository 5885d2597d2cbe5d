import "internal"

// The copy button just after a press ("Copiado" in the done colour).
CopyButtonSheet { copied: true }
