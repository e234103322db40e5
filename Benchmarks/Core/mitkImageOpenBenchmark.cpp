// File > Open of a 144 MB compressed image (zlib MetaImage, gzip NRRD): the checks of the data
// the header names and the toolkit's read, as the open command runs them, next to the toolkit's
// read alone.
#include "mitkIOUtil.h"
#include "mitkImage.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkMetaImageIO.h>
#include <itkNrrdImageIO.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace
{
  using ImageType = itk::Image<float, 3>;

  const std::string& Folder()
  {
    static const std::string folder = [] {
      char name[] = "/tmp/axonel-image-open-bench-XXXXXX";
      return std::string(mkdtemp(name));
    }();
    return folder;
  }

  // 400 x 300 x 300 floats: smooth anatomy-like values with some noise, which compress about
  // as a scan does.
  ImageType::Pointer Volume()
  {
    auto image = ImageType::New();
    ImageType::SizeType size{{400, 300, 300}};
    image->SetRegions(size);
    image->Allocate();
    unsigned noise = 12345;
    for (itk::ImageRegionIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto index = it.GetIndex();
      noise = noise * 1103515245u + 12345u;
      it.Set(static_cast<float>(std::sin(index[0] * 0.05) * std::cos(index[1] * 0.04) * 500 + index[2] +
                                static_cast<int>((noise >> 16) & 15)));
    }
    return image;
  }

  // Path of the file, written on first use: 0 compressed .mha, 1 gzip .nrrd.
  std::string File(int kind)
  {
    const std::string path = Folder() + (kind == 0 ? "/volume.mha" : "/volume.nrrd");
    if (std::filesystem::exists(path))
      return path;
    auto writer = itk::ImageFileWriter<ImageType>::New();
    if (kind == 0)
      writer->SetImageIO(itk::MetaImageIO::New());
    else
      writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetInput(Volume());
    writer->SetFileName(path);
    writer->UseCompressionOn();
    writer->Update();
    return path;
  }

  void BM_OpenImage(benchmark::State& state)
  {
    const std::string path = File(static_cast<int>(state.range(0)));
    for (auto _ : state)
      benchmark::DoNotOptimize(mitk::IOUtil::Load<mitk::Image>(path)->GetData());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400 * 300 * 300 * 4);
  }

  void BM_ToolkitReadImage(benchmark::State& state)
  {
    const std::string path = File(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
      auto reader = itk::ImageFileReader<ImageType>::New();
      reader->SetFileName(path);
      reader->Update();
      benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400 * 300 * 300 * 4);
  }
}

BENCHMARK(BM_OpenImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolkitReadImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Folder());
  return 0;
}
