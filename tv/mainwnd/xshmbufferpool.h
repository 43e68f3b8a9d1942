// Frames decoded straight into memory the X server shares, so the picture
// reaches the window with no copy here: the decoder takes its buffers from
// this pool when the picture offers it in answer to the decoder's
// allocation query.
#pragma once

#include <gst/gst.h>

#include <memory>

class XShmPicture;

// A pool whose buffers lie in the picture's FrameMemory; a buffer the server
// cannot share is plain memory (that frame is then scaled here).
GstBufferPool* NewXShmBufferPool(std::shared_ptr<XShmPicture> picture);

// Offers such a pool to the decoder whose output pad this is, for packed
// 32-bit frames; until the returned probe is removed from the pad.
gulong OfferXShmBufferPool(GstPad* decoderOutput, std::shared_ptr<XShmPicture> picture);
