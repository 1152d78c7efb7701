#pragma once
// The one place where camera devices are made, by camera type id.

class CMirelDevice;

// The closed device of the model `typeId` (0..115), freed with ReleaseDevice;
// null for any other id and for models whose class is not built in.
CMirelDevice* CreateMirelDevice(int typeId);
