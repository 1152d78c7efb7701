// The video behind an image element as the zoom panel drives it, and where
// the panel finds it: apart from the panel's window classes, so that the
// strip's entries implement it without them.
#pragma once

#include <cstdint>

class CDTImage;

// The player of a video entry of the strip, as the zoom panel drives it.
// The shell's video entries implement it.
class CZoomVideo {
public:
    virtual bool IsGraphBuilt() const = 0;
    // The video's length in 100-nanosecond units.
    virtual int64_t GetDuration() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Seek(int percent) = 0;

protected:
    ~CZoomVideo() = default;
};

// Where the zoom panel finds the video behind an image element: the shell's
// project manager implements it and publishes it with SetZoomVideoSource.
class CZoomVideoSource {
public:
    // The video that plays into the image element; null for a picture.
    virtual CZoomVideo* FindVideo(CDTImage* image) = 0;
    // The project manager's own player.
    virtual CZoomVideo* GetManagerVideo() = 0;

protected:
    ~CZoomVideoSource() = default;
};

void SetZoomVideoSource(CZoomVideoSource* source);
CZoomVideoSource* GetZoomVideoSource();
