// A factory that makes each kind by its class.
CDTDraw* Make(int kind)
{
    switch (kind) {
    case 1: return new CDTLine;
    case 2: return new CDTAngle;
    case 6: return new CDTCircle;
    case 7: return new CDTArc;
    case 12: return new CDTText;
    }
    return nullptr;
}
