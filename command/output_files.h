// Output files that appear whole or not at all.
//
// Every file is written under a temporary name in its own folder and renamed into
// place once it is complete.  While an OutputBatch is open, the renames wait for its
// commit: a run that fails half-way leaves none of its output files behind (and the
// files it would have replaced untouched).  Devices, pipes and symbolic links are
// written through directly, never replaced.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace korcmd {

// Writes `path` by calling `writer` on a stream; throws CommandError naming `path`
// when the file cannot be written.  The path "-" is standard output, written at once.
void write_file_whole(const std::string& path, const std::function<void(std::ostream&)>& writer);

class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();  // removes the temporary files of an uncommitted batch
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Renames every file written since the batch opened into place.
    void commit();

private:
    friend void write_file_whole(const std::string&, const std::function<void(std::ostream&)>&);
    std::vector<std::pair<std::string, std::string>> staged_;  // temporary name, final name
    OutputBatch* outer_;
};

}  // namespace korcmd
