#pragma once

#include "core/utils/whole_file.h"

#include <QtGlobal>

namespace ravlo::test {

// For its lifetime, each file written whole (writeWholly, saveWholeFile) takes `bytes` bytes and
// then no more, refused as by a full disk ("No space left on device"). No root, no real disk
// filled. (A file size limit, FileSizeLimit, gives "File too large" instead.)
class DiskRoom
{
public:
    explicit DiskRoom(qint64 bytes)
    {
        WholeFileTestSeam seam;
        seam.room = bytes;
        setWholeFileTestSeam(seam);
    }
    ~DiskRoom() { setWholeFileTestSeam({}); }
    DiskRoom(const DiskRoom &) = delete;
    DiskRoom &operator=(const DiskRoom &) = delete;
};

} // namespace ravlo::test
