// The shell's side of the image strip: its entries (projects), the program's
// project list, and the main-frame commands the strip calls. The shell
// implements these and publishes them; the strip only ever goes through the
// published pointers, and does nothing where one is missing.
#pragma once

class CDTImage;

// One strip entry: a picture or video file and its image element.
class CProject {
public:
    virtual ~CProject() = default;
    // The file the entry stands for; empty when it has none.
    virtual const wchar_t* GetPath() const = 0;
    // The image element, null when the entry has none.
    virtual CDTImage* GetImage() const = 0;
    virtual int IsVideo() const = 0;
    // Whether the picture is decoded into the image element's surface.
    virtual int IsImageLoaded() const = 0;
    virtual int LoadImage() = 0;
    virtual void ReleaseImageSurface() = 0;
};

// The program-wide project list.
class CProjectManager {
public:
    virtual ~CProjectManager() = default;
    // Takes the project out of the list and deletes it.
    virtual void Remove(CProject* project) = 0;
    // Puts dragged before target; 0 (nothing moved) for null or equal ones.
    virtual int Move(CProject* target, CProject* dragged) = 0;
};

void SetProjectManager(CProjectManager* manager);
CProjectManager* GetProjectManager();

// The main frame's commands the strip runs.
class CStripFrame {
public:
    virtual ~CStripFrame() = default;
    // Adds a saved or opened file to the strip.
    virtual void AddImageFile(const wchar_t* path, int flag) = 0;
    // Slide show of the strip's pictures; non-zero writes it to a video.
    virtual void BurnSlideShow(int write) = 0;
    // The open-files command.
    virtual void OnFileOpen() = 0;
};

void SetStripFrame(CStripFrame* frame);
CStripFrame* GetStripFrame();
