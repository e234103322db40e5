/*
 * Builds tract density or binary maps from fiber bundles and adds them to the data storage as
 * image nodes. AddSelectionMap drops plain bundles from the selection, and AddMap finds the
 * reference anatomy, collects the shown bundles of the mapped nodes and calls GetShownFibersMap
 * inside a busy scope. GetShownFibersMap and GetTractDensityImage both set up a
 * TractDensityImageFilter and run it through RunMapFilter. RunMapFilter gives the filter the
 * anatomy's grid through DescribeGrid and turns ITK and allocation failures into a reason string.
 * MakeMapNode wraps a finished map in a node with its binary, level-window and default properties.
 */
#include "TractDensityImage.h"

#include "GetAnatNodeWarn.h"
#include "PlainBundle.h"
#include "itkTractDensityImageFilter.h"

#include <OrvekDataManager.h>
#include <OrvekFiberNodeSetup.h>
#include <OrvekFiberSaver.h>
#include <OrvekGroupNodes.h>
#include <OrvekMainWindow.h>

#include <mitkCoreObjectFactory.h>
#include <mitkDataNode.h>
#include <mitkDataStorage.h>
#include <mitkImage.h>
#include <mitkImageCast.h>
#include <mitkLevelWindowProperty.h>
#include <mitkProgressBar.h>
#include <mitkPropertyKeys.h>

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <iostream>
#include <new>
#include <utility>

namespace Orvek::Fiber
{
  namespace
  {
    // An empty image that describes the anatomy's grid (time step 0).
    template <typename TImage>
    typename TImage::Pointer DescribeGrid(const mitk::Image* anatomy)
    {
      // Only the grid is described and no buffer is allocated: the filter takes size, spacing,
      // origin and direction from this image.
      auto grid = TImage::New();
      typename TImage::RegionType region;
      for (unsigned int a = 0; a < 3; ++a)
      {
        region.SetIndex(a, 0);
        region.SetSize(a, anatomy->GetDimension(a));
      }
      grid->SetRegions(region);
      const mitk::BaseGeometry* geometry = anatomy->GetGeometry(0);
      const mitk::Vector3D spacing = geometry->GetSpacing();
      typename TImage::SpacingType gridSpacing;
      typename TImage::PointType origin;
      typename TImage::DirectionType direction;
      for (unsigned int c = 0; c < 3; ++c)
      {
        gridSpacing[c] = spacing[c];
        origin[c] = geometry->GetOrigin()[c];
        const mitk::Vector3D column = geometry->GetMatrixColumn(c);
        // The geometry's matrix columns include the spacing, so dividing by it leaves the unit
        // direction: a column (0, 2, 0) with spacing 2 gives (0, 1, 0).
        for (unsigned int r = 0; r < 3; ++r)
          direction[r][c] = column[r] / spacing[c];
      }
      grid->SetSpacing(gridSpacing);
      grid->SetOrigin(origin);
      grid->SetDirection(direction);
      return grid;
    }

    // Every failure is logged to standard error; the reason reaches the caller only when a string
    // was passed.
    void Fail(const std::string& reason, std::string* failure)
    {
      std::cerr << "Fibers::GetTractDensityImage: " << reason << std::endl;
      if (failure)
        *failure = reason;
    }

    // The nodes whose streamlines a map shows: the children of "Tracts" selected alone, else the
    // selection.
    std::vector<const mitk::DataNode*> MappedNodes(const QList<mitk::DataNode::Pointer>& selectedNodes,
                                                   const Orvek::DataManager& dataManager)
    {
      // A lone "Tracts" category node stands for the nodes dataManager finds in its tree; any
      // other selection, including several nodes with a "Tracts" node among them, is mapped as
      // given.
      if (selectedNodes.size() == 1 && IsTractsCategory(selectedNodes.front()))
      {
        const std::vector<mitk::DataNode*> children = dataManager.GetNodesInTree(selectedNodes.front(), true, false);
        return std::vector<const mitk::DataNode*>(children.begin(), children.end());
      }
      std::vector<const mitk::DataNode*> nodes;
      for (const auto& node : selectedNodes)
        nodes.push_back(node.GetPointer());
      return nodes;
    }

    // Shown as a warning over the main window, for example "The density map could not be made: not
    // enough memory for the map".
    void TellMapFailed(const char* kind, const std::string& reason)
    {
      QMessageBox::warning(Orvek::Common::MainWindow(), "Axonel",
                           QString("The %1 map could not be made: %2").arg(kind, QString::fromStdString(reason)));
    }
  } // namespace

  template <typename TPixel>
  mitk::DataNode::Pointer MakeMapNode(typename itk::Image<TPixel, 3>::Pointer map, const char* name, bool binary)
  {
    mitk::Image::Pointer image;
    mitk::CastToMitkImage(map, image);
    map = nullptr; // the node holds a copy
    auto node = mitk::DataNode::New();
    node->SetData(image);
    node->SetName(name);
    node->SetBoolProperty(mitk::PropertyKeys::Binary, binary);
    node->SetBoolProperty("outline binary", false);
    // The default window is replaced at once: a binary map gets the fixed bounds 0 to 1, and a
    // density map a window set automatically from the image.
    mitk::LevelWindow levelWindow(127.5, 255);
    if (binary)
      levelWindow.SetWindowBounds(0, 1, true);
    else
      levelWindow.SetAuto(image, true, true, 0);
    node->SetProperty(mitk::PropertyKeys::LevelWindow, mitk::LevelWindowProperty::New(levelWindow));
    // The rest of what an opened image gets: a density map also takes the grey lookup table, so
    // it can serve as the anatomy fibers are coloured from.
    mitk::CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    return node;
  }

  // Only unsigned char and float maps are instantiated, matching the pixel types AddSelectionMap
  // chooses.
  template mitk::DataNode::Pointer MakeMapNode<unsigned char>(itk::Image<unsigned char, 3>::Pointer, const char*, bool);
  template mitk::DataNode::Pointer MakeMapNode<float>(itk::Image<float, 3>::Pointer, const char*, bool);

  namespace
  {
    // Runs a map filter given its fibers onto the anatomy's grid (the fibers' own without one).
    template <typename TPixel>
    typename itk::Image<TPixel, 3>::Pointer RunMapFilter(itk::TractDensityImageFilter<itk::Image<TPixel, 3>>* filter,
                                                          const mitk::DataNode* anatomy, bool binary,
                                                          std::string* failure)
    {
      using ImageType = itk::Image<TPixel, 3>;
      // Absolute values keep raw point counts rather than dividing by the maximum, and a factor of
      // 1 keeps the anatomy's voxel size.
      filter->SetBinaryOutput(binary);
      filter->SetOutputAbsoluteValues(true);
      filter->SetUpsamplingFactor(1.0f);
      try
      {
        // Without an anatomy the filter falls back to a grid around the bundle's bounds; a filter
        // given shown fibers throws on that, and the throw is reported as an ITK exception.
        if (anatomy)
        {
          const auto* image = dynamic_cast<const mitk::Image*>(anatomy->GetData());
          if (!image || !image->IsInitialized())
          {
            Fail("the reference anatomy holds no image", failure);
            return nullptr;
          }
          filter->SetInputImage(DescribeGrid<ImageType>(image));
          filter->SetUseImageGeometry(true);
        }
        // Only ITK exceptions and out-of-memory become a reason here; any other exception leaves
        // this function for the caller to handle.
        filter->Update();
      }
      catch (const itk::ExceptionObject& e)
      {
        Fail(std::string("ITK exception: ") + e.GetDescription(), failure);
        return nullptr;
      }
      catch (const std::bad_alloc&)
      {
        Fail("not enough memory for the map", failure);
        return nullptr;
      }
      std::cout << "Fibers::GetTractDensityImage: points=" << filter->GetNumSourcePoints() << std::endl;
      typename ImageType::Pointer output = filter->GetOutput();
      // Disconnecting keeps the map valid and unchanged after the caller releases the filter.
      output->DisconnectPipeline();
      return output;
    }
  } // namespace

  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer GetTractDensityImage(mitk::FilteredFiberBundle::Pointer bundle,
                                                              const mitk::DataNode* anatomy, bool binary,
                                                              std::string* failure)
  {
    // A null bundle returns null without writing any reason to `failure` or to standard error.
    if (!bundle)
      return nullptr;
    auto filter = itk::TractDensityImageFilter<itk::Image<TPixel, 3>>::New();
    filter->SetFiberBundle(bundle.GetPointer());
    return RunMapFilter<TPixel>(filter, anatomy, binary, failure);
  }

  template <typename TPixel>
  typename itk::Image<TPixel, 3>::Pointer GetShownFibersMap(const std::vector<const mitk::FilteredFiberBundle*>& bundles,
                                                           const mitk::DataNode* anatomy, bool binary,
                                                           std::uint64_t* sourcePoints, std::string* failure)
  {
    auto filter = itk::TractDensityImageFilter<itk::Image<TPixel, 3>>::New();
    // A binary map passes a spline distance of 0 in place of DensitySplineDistance, so only
    // density maps use the spline distance.
    filter->SetShownFibers(bundles, binary ? 0.0f : DensitySplineDistance);
    auto map = RunMapFilter<TPixel>(filter, anatomy, binary, failure);
    // Read whether or not the map was made; AddMap trusts a nonzero count only together with a
    // non-null map.
    if (sourcePoints)
      *sourcePoints = filter->GetNumSourcePoints();
    return map;
  }

  template itk::Image<unsigned char, 3>::Pointer GetShownFibersMap<unsigned char>(
    const std::vector<const mitk::FilteredFiberBundle*>&, const mitk::DataNode*, bool, std::uint64_t*, std::string*);
  template itk::Image<float, 3>::Pointer GetShownFibersMap<float>(const std::vector<const mitk::FilteredFiberBundle*>&,
                                                                  const mitk::DataNode*, bool, std::uint64_t*,
                                                                  std::string*);

  template itk::Image<unsigned char, 3>::Pointer GetTractDensityImage<unsigned char>(mitk::FilteredFiberBundle::Pointer,
                                                                                    const mitk::DataNode*, bool,
                                                                                    std::string*);
  template itk::Image<float, 3>::Pointer GetTractDensityImage<float>(mitk::FilteredFiberBundle::Pointer,
                                                                   const mitk::DataNode*, bool, std::string*);

  namespace
  {
    template <typename TPixel>
    void AddMap(const QList<mitk::DataNode::Pointer>& selectedNodes, mitk::DataStorage* storage, bool binary)
    {
      const Orvek::DataManager dataManager(storage);
      // Without a reference anatomy nothing is made, and this function shows no further message.
      const mitk::DataNode* anatomy = GetAnatNodeWarn(dataManager, true);
      if (!anatomy)
        return;
      const std::vector<const mitk::FilteredFiberBundle*> bundles = ShownBundles(MappedNodes(selectedNodes, dataManager));
      std::string failure;
      std::uint64_t sourcePoints = 0;
      {
        // From the click to the new node the user waits: the window says so at once and takes
        // no clicks meanwhile (they would land on a tree the new node changes).
        const mitk::ProgressBar::BusyScope busy;
        try
        {
          // The datasets are read where they are, a batch of fibers at a time: nothing is merged.
          auto map = GetShownFibersMap<TPixel>(bundles, anatomy, binary, &sourcePoints, &failure);
          // A map without source points is not added, because the mapped nodes showed no
          // streamline; that case is reported after the busy scope.
          if (map && sourcePoints > 0)
          {
            storage->Add(MakeMapNode<TPixel>(std::move(map), binary ? "Binary Map" : "Density Map", binary));
            return;
          }
        }
        catch (const std::exception& e)
        {
          // Every other standard exception, including any thrown by MakeMapNode or by
          // storage->Add, ends here as the reason.
          failure = e.what();
        }
      }
      // The user is told only after the busy scope has closed, so the window is no longer busy by
      // then. No points and no reason go to the Saver's warning; any other outcome goes to
      // TellMapFailed.
      if (failure.empty() && sourcePoints == 0)
        Saver::Instance().Warn(nullptr);
      else
        TellMapFailed(binary ? "binary" : "density", failure);
    }
  } // namespace

  void AddSelectionMap(const QList<mitk::DataNode::Pointer>& selection, mitk::DataStorage* storage, bool binary)
  {
    // Plain bundles are removed first, with the phrase "make a map of" passed along; if nothing
    // remains, the action ends.
    const QList<mitk::DataNode::Pointer> selectedNodes = WithoutPlainBundles(selection, "make a map of");
    if (selectedNodes.isEmpty())
      return;
    // The pixel type follows the mode: 8-bit voxels for a binary map, float for a density map.
    if (binary)
      AddMap<unsigned char>(selectedNodes, storage, true);
    else
      AddMap<float>(selectedNodes, storage, false);
  }
} // namespace Orvek::Fiber
