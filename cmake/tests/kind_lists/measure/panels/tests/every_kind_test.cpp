// Tests may go through every kind.
static const int kAll[] = {kToolCodeRuler,  kToolCodeLength, kToolCodeAngle,
                           kToolCodeCircle, kToolCodeArc,    kToolCodeText};
