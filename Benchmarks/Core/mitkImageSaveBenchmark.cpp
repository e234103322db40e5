// File > Save of a 144 MB image over the file it replaces, as the save command makes it: the
// staging folder beside the file, the toolkit's write, the check that what reached the disk is
// whole, and the replacement with the old file's access; per format (0 .nii.gz, 1 .nrrd, 2 .mha,
// 3 .nii).
#include "mitkIOUtil.h"
#include "mitkImage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace
{
  const std::string& Folder()
  {
    static const std::string folder = [] {
      char name[] = "/tmp/axonel-image-save-bench-XXXXXX";
      return std::string(mkdtemp(name));
    }();
    return folder;
  }

  // 400 x 300 x 300 floats: smooth anatomy-like values with some noise, which compress about
  // as a scan does.
  mitk::Image::Pointer Volume()
  {
    const unsigned int dims[3] = {400, 300, 300};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<float>(), 3, dims);
    auto* voxels = static_cast<float*>(image->GetData());
    unsigned noise = 12345;
    for (unsigned int z = 0; z < dims[2]; ++z)
      for (unsigned int y = 0; y < dims[1]; ++y)
        for (unsigned int x = 0; x < dims[0]; ++x)
        {
          noise = noise * 1103515245u + 12345u;
          *voxels++ = static_cast<float>(std::sin(x * 0.05) * std::cos(y * 0.04) * 500 + z +
                                         static_cast<int>((noise >> 16) & 15));
        }
    return image;
  }

  void BM_SaveImage(benchmark::State& state)
  {
    static const mitk::Image::Pointer image = Volume();
    const char* extensions[] = {".nii.gz", ".nrrd", ".mha", ".nii"};
    const std::string path = Folder() + "/volume" + extensions[state.range(0)];
    mitk::IOUtil::Save(image, path);
    for (auto _ : state)
      mitk::IOUtil::Save(image, path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->GetBufferSizeInBytes());
    std::filesystem::remove(path);
  }
}

BENCHMARK(BM_SaveImage)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(Folder(), error);
  return 0;
}
