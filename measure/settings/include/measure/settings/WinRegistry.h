#pragma once
// One registry key with the reading and writing rules every registry user of
// the program relies on. A handle opened by an operation is closed again by
// it unless the object was created with the key open (or QueryString opened
// it), so short-lived objects never leak handles.
#include <windows.h>

class CWinRegistry {
public:
    CWinRegistry(HKEY root, const wchar_t* subKey, int writable, int create);
    virtual ~CWinRegistry();
    CWinRegistry(const CWinRegistry&) = delete;
    CWinRegistry& operator=(const CWinRegistry&) = delete;

    // Closes an open handle and opens the key again, read-only or with full access.
    int Reopen(int readOnly);
    int QueryDword(const wchar_t* name, int* destination);
    int QueryDword(const wchar_t* name, DWORD* destination);
    // Refuses (0) to replace a value whose size is not 4 bytes.
    int SetDword(const wchar_t* name, DWORD value);
    // A new string the caller frees with delete[], or null.
    wchar_t* QueryString(const wchar_t* name);
    int SetString(const wchar_t* name, const wchar_t* text);
    int DeleteValue(const wchar_t* name);
    HKEY GetKey() const { return m_hKey; }

    HKEY m_hRoot;
    HKEY m_hKey = nullptr;
    wchar_t* m_pszSubKey = nullptr;

private:
    bool OpenIfClosed(REGSAM access, bool* opened);
    void CloseIfOpened(bool opened);
};

// Deletes a key with everything under it; 1 when it is gone.
int DeleteRegistryTree(HKEY parent, const wchar_t* name);
