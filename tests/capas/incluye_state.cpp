// Compiled against model/ alone this must fail: a lower folder cannot see a higher one.
#include "state/uEstados.h"

int tarvex_capas_incluye_state() { return 0; }
