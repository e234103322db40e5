// Cost of moving a 2D view to the next slice for one image: the image mapper's set-up and the
// reslicing (and colour mapping) of the slice, without drawing. The view shows the axial slices
// of a 256 x 256 x 128 box of 1 mm voxels; the image is a grey or colour volume filling it, a
// colour volume cut obliquely (turned by 30 degrees about x, then 20 about z), or a colour slab
// of 8 slices at the top that the slices moved through (the lower 100) miss.
// Kinds: 0 grey, 1 colour, 2 oblique colour, 3 missed slab.
#include <mitkBaseRenderer.h>
#include <mitkDataStorage.h>
#include <mitkImageVtkMapper2D.h>
#include <mitkPixelType.h>
#include <mitkTestingData.h>
#include <mitkTestingGeometry.h>

#include <vtkAlgorithm.h>
#include <vtkTexture.h>

#include <benchmark/benchmark.h>

namespace
{
  enum ImageKind
  {
    Grey,
    Colour,
    ObliqueColour,
    MissedColourSlab
  };

  mitk::Image::Pointer MakeImage(ImageKind kind)
  {
    const bool colour = kind != Grey;
    const unsigned int depth = kind == MissedColourSlab ? 8 : 128;
    const unsigned int dims[3] = {256, 256, depth};
    auto image = mitk::Image::New();
    if (colour)
      image->Initialize(mitk::MakePixelType<itk::RGBPixel<unsigned char>>(), 3, dims);
    else
      image->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
    auto* voxels = static_cast<unsigned char*>(image->GetData());
    const std::size_t bytes = std::size_t{256} * 256 * depth * (colour ? 3 : 1);
    for (std::size_t i = 0; i < bytes; ++i)
      voxels[i] = static_cast<unsigned char>(i * 7 % 251);

    auto transform = mitk::AffineTransform3D::New();
    if (kind == ObliqueColour)
      transform->SetMatrix(mitk::test::RotationAboutXThenZ(30, 20));
    if (kind == MissedColourSlab)
      transform->SetOffset(mitk::test::Vec(0, 0, 120));
    image->GetGeometry()->SetIndexToWorldTransform(transform);
    return image;
  }
}

static void BM_SliceMove(benchmark::State& state)
{
  auto renderer = mitk::BaseRenderer::New("benchmark.imagemapper");
  auto storage = mitk::DataStorage::New();
  renderer->SetDataStorage(storage);
  const unsigned int dims[3] = {256, 256, 128};
  auto box = mitk::Image::New();
  box->Initialize(mitk::MakeScalarPixelType<unsigned char>(), 3, dims);
  renderer->SetWorldTimeGeometry(box->GetTimeGeometry());

  auto node = mitk::test::MakeNode(MakeImage(static_cast<ImageKind>(state.range(0))), "image");
  auto mapper = mitk::ImageVtkMapper2D::New();
  node->SetMapper(mitk::BaseRenderer::Standard2D, mapper);
  mitk::ImageVtkMapper2D::SetDefaultProperties(node);
  storage->Add(node);

  auto* navigation = renderer->GetSliceNavigationController();
  vtkTexture* texture = mapper->GetLocalStorage(renderer)->m_Texture;
  unsigned int slice = 0;
  for (auto _ : state)
  {
    slice = (slice + 1) % 100;
    navigation->SetSliceIndex(slice);
    mapper->Update(renderer);
    if (vtkAlgorithm* source = texture->GetInputAlgorithm())
      source->Update();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SliceMove)->ArgName("kind")->Arg(Grey)->Arg(Colour)->Arg(ObliqueColour)->Arg(MissedColourSlab)->Unit(benchmark::kMicrosecond);
