// A header that declares the classes it names is no list.
class CDTLine {};
class CDTAngle {};
class CDTCircle {};
class CDTArc {};
class CDTText {};
