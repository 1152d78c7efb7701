// Mirel: the device classes of the Sablon layer (CMirelDevice, mirelmodels) and the COM server MirelVoz.
#pragma once
// The one place where camera devices are made and named, by camera type id.

class CMirelDevice;

// How many camera types, from 0, the factory and the names offer in this
// build: all of them, unless the program links a definition of its own (the
// COM server offers the older 99).
extern const int g_mirelBuiltModelCount;

// The closed device of the model `typeId` (0..115), freed with ReleaseDevice;
// null for any other id and for models this build does not offer.
CMirelDevice* CreateMirelDevice(int typeId);

// The model's display name; null for an id outside the models offered.
const wchar_t* GetDeviceModelName(int typeId);

// What the program treats differently on some models, one bit each; the
// model table gives each model its own.
enum MirelModelTrait : unsigned {
    // Its registers take byte-wide writes only.
    kMirelTraitByteRegisterWrites = 1u << 0,
    // Exposure and gain are sent again once the capture has started, each
    // after a short settling pause.
    kMirelTraitSettingsAfterPlay = 1u << 1,
    // The camera answers yes to CVelCamera::IsModelQ014.
    kMirelTraitModelQ014 = 1u << 2,
};

// The traits of the model `typeId`; none for an id outside the models
// offered.
unsigned GetMirelModelTraits(int typeId);

// The camera type of a USB product id: the model whose id equals it exactly
// (case-sensitive); -1 for none.
int FindMirelProductIdType(const wchar_t* productId);
