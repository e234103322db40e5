// Opening FDF, VFF and RGB NIfTI images of 16 MB of pixels through the framework, with the
// module loaded at run time as the application loads it. The FDF header scan runs over the
// whole file; the VFF one stops at its form feed. Exporting an image as DICOM as File > Save
// does over the file it replaces: 16-bit pixels (lossless JPEG) and 32-bit ones (stored as
// they are), 128 MB of pixels.
#include <mitkIOUtil.h>
#include <mitkImage.h>
#include <mitkRuntimeModuleLoader.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
  // 256 x 256 x 64 = 4,194,304 pixels, which at 4 bytes each is the 16 MB of the FDF and VFF
  // files.
  const unsigned int X = 256, Y = 256, Z = 64;

  std::string Folder()
  {
    // The OrvekIO module is loaded inside this one-time initializer, so every file helper and
    // every load runs with it present; the folder is not removed at exit.
    static const std::string folder = [] {
      mitk::RuntimeModuleLoader::SetModuleNames({"OrvekIO"});
      mitk::RuntimeModuleLoader::LoadFileServiceModules();
      const auto path = std::filesystem::temp_directory_path() / "axonel-orvekio-benchmark";
      std::filesystem::create_directories(path);
      return path.string();
    }();
    return folder;
  }

  std::string Pixels(std::size_t bytes)
  {
    std::string pixels(bytes, '\0');
    // Fills the buffer with a fixed, varying byte pattern; byte 2 is 262 % 256 = 6.
    for (std::size_t i = 0; i < bytes; ++i)
      pixels[i] = static_cast<char>(i * 131 % 256);
    return pixels;
  }

  const std::string& FdfFile()
  {
    static const std::string path = [] {
      const std::string p = Folder() + "/image.fdf";
      // The header lines are followed by a NUL byte that separates them from the 32-bit pixel
      // data.
      std::ofstream(p, std::ios::binary) << "#!/usr/local/fdf/startup\nfloat rank = 3;\nfloat bits = 32;\n"
                                         << "float matrix[] = {256, 256, 64};\nfloat roi[] = {25.6, 25.6, 6.4};\n"
                                         << "float origin[] = {0, 0, 0};\n"
                                         << std::string(1, '\0') << Pixels(std::size_t(X) * Y * Z * 4);
      return p;
    }();
    return path;
  }

  const std::string& VffFile()
  {
    static const std::string path = [] {
      const std::string p = Folder() + "/image.vff";
      // The header ends with a form feed and a newline, then the raw pixels follow.
      std::ofstream(p, std::ios::binary) << "ncaa\nrank=3;\nbits=32;\nsize=256 256 64;\nspacing=1 1 1;\n\f\n"
                                         << Pixels(std::size_t(X) * Y * Z * 4);
      return p;
    }();
    return path;
  }

  const std::string& RgbNiftiFile()
  {
    static const std::string path = [] {
      const std::string p = Folder() + "/rgb.nii";
      using Series = itk::Image<unsigned char, 4>;
      auto image = Series::New();
      // A 4D byte image with 3 in the last dimension: 256*256*64*3 = 12,582,912 bytes.
      image->SetRegions(Series::SizeType{{X, Y, Z, 3}});
      image->Allocate();
      // One byte per pixel, so the pattern fills the buffer exactly.
      const std::string pixels = Pixels(image->GetLargestPossibleRegion().GetNumberOfPixels());
      std::copy(pixels.begin(), pixels.end(), image->GetBufferPointer());
      auto writer = itk::ImageFileWriter<Series>::New();
      writer->SetImageIO(itk::NiftiImageIO::New());
      writer->SetFileName(p);
      writer->SetInput(image);
      writer->Update();
      return p;
    }();
    return path;
  }

  void Load(benchmark::State& state, const std::string& path)
  {
    for (auto _ : state)
    {
      auto data = mitk::IOUtil::Load(path);
      benchmark::DoNotOptimize(data);
    }
    // Throughput is measured in file bytes, header included.
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(path));
  }

  // 512 x 512 x 128 voxels of the type, smooth with some noise, as a scan.
  template <class T>
  mitk::Image::Pointer Scan()
  {
    // The third dimension shrinks as the type grows: 256 slices for short and 128 for int, so both
    // are 512*512*128*4 bytes, about 128 MB.
    const unsigned int dims[3] = {512, 512, 128 * 4 / sizeof(T)};
    auto image = mitk::Image::New();
    image->Initialize(mitk::MakeScalarPixelType<T>(), 3, dims);
    auto* voxels = static_cast<T*>(image->GetData());
    unsigned noise = 12345;
    for (std::size_t i = 0; i < std::size_t(dims[0]) * dims[1] * dims[2]; ++i)
    {
      // A linear congruential step; only bits 16 to 19 are used below, giving noise from 0 to 15.
      noise = noise * 1103515245u + 12345u;
      // Each voxel is its x plus y plus noise; index 513 is x 1, y 1, so 2 plus noise.
      voxels[i] = static_cast<T>(i % 512 + (i / 512) % 512 + ((noise >> 16) & 15));
    }
    return image;
  }

  template <class T>
  void BM_SaveDicom(benchmark::State& state)
  {
    // Static per template instance, so each pixel type builds its image once.
    static const mitk::Image::Pointer image = Scan<T>();
    const std::string path = Folder() + "/scan.dcm";
    // The untimed first save ensures every timed save replaces an existing file.
    mitk::IOUtil::Save(image, path);
    for (auto _ : state)
      mitk::IOUtil::Save(image, path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->GetBufferSizeInBytes());
    // Removes the DICOM output so the next pixel type starts without a file.
    std::filesystem::remove(path);
  }

  void BM_LoadFdf(benchmark::State& state) { Load(state, FdfFile()); }
  void BM_LoadVff(benchmark::State& state) { Load(state, VffFile()); }
  void BM_LoadRgbNifti(benchmark::State& state) { Load(state, RgbNiftiFile()); }
}

BENCHMARK(BM_LoadFdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRgbNifti)->Unit(benchmark::kMillisecond);
// Three real-time iterations per pixel type: short for 16-bit, int for 32-bit.
BENCHMARK_TEMPLATE(BM_SaveDicom, short)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SaveDicom, int)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
