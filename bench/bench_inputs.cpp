// The inputs of scripts/bench.sh that take more than a shell pipe to make, the same bytes for the
// same seeds on every run:
//   tolvane-bench-inputs delta FOLDER      the delta section's revisions of a 96 MiB pack and of a
//                                          whole client, and new-2.bin: every new byte that
//                                          revision 2 brings to the large files
//   tolvane-bench-inputs small-run FOLDER  the small-run section's client of 2,000 mixed files
//   tolvane-bench-inputs many-files FOLDER the many-files section's client of 20,000 small files

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "content_kinds.h"
#include "seeded_random.h"

namespace {

using tolvane::bench::Bytes;
namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1 << 20;

void Write(const fs::path& path, const Bytes& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void Link(const fs::path& source, const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::create_hard_link(source, path);
}

// Replaces the bytes [from, to) of `bytes` (both clamped to its end) with `content`.
void Splice(Bytes& bytes, std::size_t from, std::size_t to, const Bytes& content) {
  from = std::min(from, bytes.size());
  to = std::clamp(to, from, bytes.size());
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(from), content.begin(), content.end());
}

std::size_t At(const Bytes& bytes, double share) {
  return static_cast<std::size_t>(static_cast<double>(bytes.size()) * share);
}

// The offset just past the first newline at or after `from`.
std::size_t PastLine(const Bytes& bytes, std::size_t from) {
  return static_cast<std::size_t>(
             std::find(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), '\n') -
             bytes.begin()) +
         1;
}

// Every new byte that revision 2 brings to the large files, in the order the edits make them.
class NewBytes {
 public:
  template <typename Source>
  Bytes Fresh(Source& source, std::size_t size) {
    return Keep(source.Make(size));
  }
  Bytes Keep(Bytes content) {
    all_.insert(all_.end(), content.begin(), content.end());
    return content;
  }
  const Bytes& All() const { return all_; }

 private:
  Bytes all_;
};

// Revision 2 of the pack overwrites four places, inserts at two, deletes at two, moves 1 MiB and
// appends: 4 x 40,000 + 2 x 64,000 + 109,000 = 397,000 new bytes.
Bytes EditPack(const Bytes& pack1, NewBytes& fresh) {
  tolvane::bench::MixedContent edits(11);
  Bytes pack2 = pack1;
  for (const double at : {0.05, 0.30, 0.55, 0.80}) {
    const std::size_t place = At(pack2, at);
    Splice(pack2, place, place + 40000, fresh.Fresh(edits, 40000));
  }
  for (const double at : {0.15, 0.65}) {
    const std::size_t place = At(pack2, at);
    Splice(pack2, place, place, fresh.Fresh(edits, 64000));
  }
  for (const auto& [at, size] : {std::pair{0.40, 50000}, std::pair{0.90, 120000}}) {
    const std::size_t place = At(pack2, at);
    Splice(pack2, place, place + size, {});
  }
  std::size_t place = At(pack2, 0.20);
  const Bytes moved(pack2.begin() + static_cast<std::ptrdiff_t>(place),
                    pack2.begin() + static_cast<std::ptrdiff_t>(place + kMiB));
  Splice(pack2, place, place + kMiB, {});
  place = At(pack2, 0.70);
  Splice(pack2, place, place, moved);
  Splice(pack2, pack2.size(), pack2.size(), fresh.Fresh(edits, 109000));
  return pack2;
}

// Revision 3 of the pack: three more overwrites of 30,000 bytes and an insertion of 20,000.
Bytes EditPackAgain(const Bytes& pack2) {
  tolvane::bench::MixedContent more(12);
  Bytes pack3 = pack2;
  for (const double at : {0.10, 0.45, 0.75}) {
    const std::size_t place = At(pack3, at);
    Splice(pack3, place, place + 30000, more.Make(30000));
  }
  const std::size_t place = At(pack3, 0.60);
  Splice(pack3, place, place, more.Make(20000));
  return pack3;
}

// A rebuilt native library: 30 places of 1-4 KB changed, 8 KB inserted.
Bytes RebuildEngine(const Bytes& engine1, tolvane::bench::NativeContent& native,
                    tolvane::bench::SeededRandom& random, NewBytes& fresh) {
  Bytes engine2 = engine1;
  auto places =
      random.Sample(static_cast<std::uint32_t>((engine1.size() - 4096 + 4095) / 4096), 30);
  std::sort(places.begin(), places.end());
  for (const std::uint32_t page : places) {
    const std::size_t place = std::size_t{page} * 4096;
    const std::size_t size = random.Between(1024, 4096);
    Splice(engine2, place, place + size, fresh.Fresh(native, size));
  }
  const std::size_t place = random.Below(static_cast<std::uint32_t>(engine2.size()));
  Splice(engine2, place, place, fresh.Fresh(native, 8192));
  return engine2;
}

// A script bundle with 20 lines changed or added.
Bytes EditBundle(const Bytes& bundle1, tolvane::bench::ScriptContent& script,
                 tolvane::bench::SeededRandom& random, NewBytes& fresh) {
  Bytes bundle2 = bundle1;
  auto places = random.Sample(static_cast<std::uint32_t>(bundle1.size() - 4096), 20);
  std::sort(places.rbegin(), places.rend());
  for (const std::uint32_t near : places) {
    const std::size_t place = PastLine(bundle2, near);
    Bytes content;
    const std::uint32_t lines = random.Between(1, 4);
    for (std::uint32_t i = 0; i < lines; ++i) {
      const std::string line = script.Line();
      content.insert(content.end(), line.begin(), line.end());
    }
    // Half the edits change a line, the others add lines.
    const std::size_t end = random.Random() < 0.5 ? PastLine(bundle2, place) : place;
    Splice(bundle2, place, end, fresh.Keep(content));
  }
  return bundle2;
}

void WritePacks(const fs::path& root, NewBytes& fresh) {
  const Bytes pack1 = tolvane::bench::MixedContent(1).Make(96 * kMiB);
  const Bytes pack2 = EditPack(pack1, fresh);
  Bytes damaged = pack2;
  std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2), kMiB, 0);
  Write(root / "pack-1/pack.pak", pack1);
  Write(root / "pack-2/pack.pak", pack2);
  Write(root / "pack-3/pack.pak", EditPackAgain(pack2));
  Write(root / "pack-damaged.pak", damaged);
  Write(root / "pack-new/pack.pak", tolvane::bench::MixedContent(2).Make(pack2.size()));
}

// A whole client in two revisions: the pack, a rebuilt native library, a script bundle and five
// small files replaced whole.
void WriteClients(const fs::path& root, NewBytes& fresh) {
  tolvane::bench::NativeContent native(3);
  const Bytes engine1 = native.Make(16 * kMiB);
  tolvane::bench::SeededRandom random(13);
  const Bytes engine2 = RebuildEngine(engine1, native, random, fresh);
  tolvane::bench::ScriptContent script(4);
  const Bytes bundle1 = script.Make(9 * kMiB);
  const Bytes bundle2 = EditBundle(bundle1, script, random, fresh);
  for (const int revision : {1, 2}) {
    const fs::path folder = root / ("rev-" + std::to_string(revision));
    Link(root / ("pack-" + std::to_string(revision)) / "pack.pak", folder / "pack.pak");
    Write(folder / "system/engine.dll", revision == 1 ? engine1 : engine2);
    Write(folder / "ui/bundle.js", revision == 1 ? bundle1 : bundle2);
    tolvane::bench::MixedContent small(static_cast<std::uint32_t>(20 + revision));
    for (int i = 0; i < 5; ++i) {
      Write(folder / ("data/s" + std::to_string(i) + ".dat"),
            small.Make(static_cast<std::size_t>(20000 + i * 10000)));
    }
  }
}

void WriteDeltaInputs(const fs::path& root) {
  NewBytes fresh;
  WritePacks(root, fresh);
  WriteClients(root, fresh);
  Write(root / "new-2.bin", fresh.All());
}

// 1,960 files of 40-100 KB in 20 folders, a third random and the rest text that compresses about
// 2:1, and forty of 8 MiB, half random and half text.
void WriteSmallRunClient(const fs::path& root) {
  tolvane::bench::SeededRandom random(5);
  for (int i = 0; i < 1960; ++i) {
    const std::size_t size = 40000 + static_cast<std::size_t>(i) * 7919 % 60000;
    Write(root / ("d" + std::to_string(i % 20)) / ("s-" + std::to_string(i) + ".dat"),
          i % 3 == 0 ? random.RandomBytes(size) : tolvane::bench::HexText(random, size));
  }
  for (int i = 0; i < 40; ++i) {
    Bytes large = random.RandomBytes(4 * kMiB);
    const Bytes text = tolvane::bench::HexText(random, 4 * kMiB);
    large.insert(large.end(), text.begin(), text.end());
    Write(root / ("l-" + std::to_string(i) + ".pak"), large);
  }
}

// 20,000 files of 1-23 KB in 100 folders, a third random and the rest text that compresses about
// 2:1: a first install of a client of many small files, where each file's request counts.
void WriteManyFilesClient(const fs::path& root) {
  tolvane::bench::SeededRandom random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::size_t size = 1000 + static_cast<std::size_t>(i) * 7919 % 22000;
    Write(root / ("d" + std::to_string(i % 100)) / ("f-" + std::to_string(i) + ".dat"),
          i % 3 == 0 ? random.RandomBytes(size) : tolvane::bench::HexText(random, size));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  try {
    if (what == "delta") {
      WriteDeltaInputs(argv[2]);
    } else if (what == "small-run") {
      WriteSmallRunClient(argv[2]);
    } else if (what == "many-files") {
      WriteManyFilesClient(argv[2]);
    } else {
      std::fprintf(stderr,
                   "usage: tolvane-bench-inputs delta FOLDER | small-run FOLDER | many-files "
                   "FOLDER\n");
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tolvane-bench-inputs: %s\n", error.what());
    return 1;
  }
  return 0;
}
