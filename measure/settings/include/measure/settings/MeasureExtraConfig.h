#pragma once
// Up to eight extra named values a measurement report carries. The names
// come from "measureextra.ini" beside the program; the values the user types
// are kept under the program's "Extra" key, one string value per name.
#include <windows.h>

#define LENSMARK_EXTRA_KEY LENSMARK_REGISTRY_KEY L"\\Extra"

class CMeasureExtraConfig {
public:
    // Longest name or value kept; longer texts are cut.
    static constexpr int kMaxText = 255;
    static constexpr int kCount = 8;

    class EXTRA_PAIR {
    public:
        EXTRA_PAIR() = default;
        virtual ~EXTRA_PAIR();
        EXTRA_PAIR(const EXTRA_PAIR&) = delete;
        EXTRA_PAIR& operator=(const EXTRA_PAIR&) = delete;
        // A null text or the entry's own string changes nothing.
        void SetName(const wchar_t* text);
        void SetValue(const wchar_t* text);
        void ClearValue();
        wchar_t* m_pszName = nullptr;
        wchar_t* m_pszValue = nullptr;
    };

    CMeasureExtraConfig() = default;
    virtual ~CMeasureExtraConfig();
    CMeasureExtraConfig(const CMeasureExtraConfig&) = delete;
    CMeasureExtraConfig& operator=(const CMeasureExtraConfig&) = delete;

    // Reads the names from "<programDir>\measureextra.ini", then the stored
    // values of those names. Without the names file every entry stays empty.
    void Load(const wchar_t* programDir);
    // The entry of that name, matched without regard to case; null for a null
    // or empty name or when none matches.
    EXTRA_PAIR* Find(const wchar_t* name);
    // Rewrites the "Extra" key from scratch: one value per entry that has both
    // a name and a value.
    void Save();

    EXTRA_PAIR m_Pairs[kCount];

private:
    bool ReadNames(const wchar_t* programDir);
};

extern CMeasureExtraConfig* g_pMeasureExtra;
