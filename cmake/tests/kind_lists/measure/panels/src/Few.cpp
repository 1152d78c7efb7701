// Four kinds named for their own reasons: no list.
bool Round(int kind) { return kind == kToolCodeCircle || kind == kToolCodeArc; }
bool Straight(int kind) { return kind == kToolCodeLength || kind == kToolCodeAngle; }
