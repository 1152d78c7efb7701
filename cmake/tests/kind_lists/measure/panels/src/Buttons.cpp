// A tool bar that keeps its own list of the kinds.
static const int kButtons[] = {kToolCodeRuler, kToolCodeLength, kToolCodeAngle, kToolCodeCircle, kToolCodeText};
