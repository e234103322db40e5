/*
 * Recolours fiber bundles and surfaces in reaction to property changes on fiber nodes, the tracts
 * and ROI category nodes, and surface nodes. The colour, colour-type and shuffle properties work
 * as one-shot triggers. Each handler reads the request, acts on it, and then resets the property
 * to its idle value (-1, -1 or 0) so that the same request can be made again. UpdateColorCoding is
 * the single path that applies a coloring to a bundle, and it refuses anatomy coloring while no
 * anatomy is set. At most one bundle at a time follows the anatomy's level window; that bundle and
 * its anatomy are tracked in m_LevelWindowBundle and m_LevelWindowAnat.
 */
#include "OrvekFibersColors.h"

#include "OrvekFiberPredicates.h"

#include <mitkPropertyKeys.h>
#include <OrvekCallback.h>
#include <OrvekColor.h>
#include <OrvekDataManager.h>
#include <OrvekPropertyKeys.h>

#include <mitkColorProperty.h>
#include <mitkLogMacros.h>
#include <mitkProperties.h>
#include <mitkRenderingManager.h>

#include <vtkPolyData.h>

namespace Orvek
{
  namespace Fiber
  {
    namespace
    {
      using Coloring = mitk::FilteredFiberBundle::Coloring;

      const char* const ColorKey = mitk::PropertyKeys::Color;
      const char* const ColorTypeKey = PropertyKeys::ColorType;
      const char* const ShuffleColorKey = PropertyKeys::ShuffleColor;
      const char* const LevelWindowKey = mitk::PropertyKeys::LevelWindow;
      const char* const LevelWindowEndedKey = "LevelWindowChangeEnded";
      const char* const LookupTableKey = mitk::PropertyKeys::LookupTable;

      // Returns null for a null node or for data that is not a filtered fiber bundle.
      mitk::FilteredFiberBundle* BundleOf(const mitk::DataNode* node)
      {
        return node ? dynamic_cast<mitk::FilteredFiberBundle*>(node->GetData()) : nullptr;
      }

      // Red component of "color"; false when the node has no colour.
      bool ColorOf(const mitk::DataNode* node, float rgb[3])
      {
        return node->GetColor(rgb, nullptr, ColorKey);
      }

      // The fallback is kept when the node lacks the property.
      int IntOf(const mitk::DataNode* node, const char* key, int fallback)
      {
        int value = fallback;
        node->GetIntProperty(key, value);
        return value;
      }

      // Values outside the inclusive range from ORIENTATION to CUSTOM are rejected before any cast
      // to Coloring.
      bool IsKnownColoring(int value)
      {
        return value >= mitk::FilteredFiberBundle::ORIENTATION && value <= mitk::FilteredFiberBundle::CUSTOM;
      }

      // The mappers upload the bundle's new colours at the next frame, which the windows are
      // asked for.
      void Recoloured(mitk::FilteredFiberBundle* bundle)
      {
        // Marking the poly data modified and requesting a redraw of all windows are both needed
        // for the new colours to show.
        bundle->GetFiberPolyData()->Modified();
        mitk::RenderingManager::GetInstance()->RequestUpdateAll();
      }
    } // namespace

    FibersColors::FibersColors(DataManager& dataManager, Callback& callback, FiberNodeMap& fiberNodes)
      : m_DataManager(dataManager), m_Callback(callback), m_FiberNodes(fiberNodes)
    {
    }

    // A null anatomy turns every anatomy-coloured bundle back to orientation coloring. Otherwise
    // those bundles are recoloured from the new anatomy, and its lookup-table handler is removed
    // before being added again, so repeated calls with the same node register only one handler.
    void FibersColors::SetAnat(mitk::DataNode* anatomy)
    {
      m_Anat = anatomy;
      if (!anatomy)
      {
        UpdateColorsOfDatasetsColoredByAnat(mitk::FilteredFiberBundle::ORIENTATION);
        return;
      }
      UpdateColorsOfDatasetsColoredByAnat(mitk::FilteredFiberBundle::ANATOMY);
      m_Callback.Remove(anatomy, LookupTableKey);
      m_Callback.Add(LookupTableKey, anatomy,
                     [this](mitk::DataNode*) { UpdateColorsOfDatasetsColoredByAnat(mitk::FilteredFiberBundle::ANATOMY); });
    }

    // Only bundles currently coloured by anatomy are touched, and each gets the given coloring;
    // the map keys are const, so they are cast back for UpdateColorCoding.
    void FibersColors::UpdateColorsOfDatasetsColoredByAnat(Coloring coloring)
    {
      for (auto it = m_FiberNodes.begin(); it != m_FiberNodes.end(); ++it)
      {
        const mitk::FilteredFiberBundle* bundle = BundleOf(it.key());
        if (bundle && bundle->m_Coloring == mitk::FilteredFiberBundle::ANATOMY)
          UpdateColorCoding(const_cast<mitk::DataNode*>(it.key()), coloring);
      }
    }

    void FibersColors::FiberDeleted(mitk::DataNode* node) { DeleteLevelWindowCallbacks(BundleOf(node)); }

    // Handlers are removed only when this bundle is the one currently following the level window.
    void FibersColors::DeleteLevelWindowCallbacks(mitk::FilteredFiberBundle* bundle) const
    {
      if (bundle && bundle == m_LevelWindowBundle)
        RemoveLevelWindowHandlers();
    }

    // Both level-window handlers are removed from the tracked anatomy, and both pointers are
    // cleared, so no bundle is left following the level window.
    void FibersColors::RemoveLevelWindowHandlers() const
    {
      if (m_LevelWindowAnat)
      {
        m_Callback.Remove(m_LevelWindowAnat, LevelWindowKey);
        m_Callback.Remove(m_LevelWindowAnat, LevelWindowEndedKey);
      }
      m_LevelWindowAnat = nullptr;
      m_LevelWindowBundle = nullptr;
    }

    // Resets all three triggers to the idle values that the category handlers test for, so a later
    // request with the same value still registers as a change.
    void FibersColors::ResetCategoryTriggers(mitk::DataNode* category)
    {
      category->SetIntProperty(ShuffleColorKey, 0);
      category->SetColor(-1.0f, -1.0f, -1.0f);
      category->SetIntProperty(ColorTypeKey, -1);
    }

    void FibersColors::SetTractsCategoryActions(mitk::DataNode* tracts)
    {
      // A nonzero shuffle request on the tracts category shuffles the colours of every node in its
      // subtree and then resets the triggers.
      m_Callback.Add<int>(ShuffleColorKey, 0, tracts, [this](mitk::DataNode* node) {
        if (IntOf(node, ShuffleColorKey, 0) == 0)
          return;
        m_Callback.m_Running = false;
        Color::ShuffleColors(m_DataManager.GetNodesInTree(node, true, false));
        ResetCategoryTriggers(node);
      });

      tracts->SetColor(1.0f, 1.0f, 1.0f);
      m_Callback.Add(ColorKey, tracts, [this](mitk::DataNode* node) {
        float rgb[3] = {-1, -1, -1};
        // A red of -1 is the idle value written by ResetCategoryTriggers, so the reset itself does
        // not spread to the children.
        if (!ColorOf(node, rgb) || rgb[0] == -1.0f)
          return;
        m_Callback.m_Running = false;
        for (mitk::DataNode* child : m_DataManager.GetNodesInTree(node, true, false))
          child->SetColor(rgb);
        ResetCategoryTriggers(node);
      });

      // The colour type is copied to each child; each fiber node's own ColorTypeKey handler then
      // applies it.
      m_Callback.Add<int>(ColorTypeKey, -1, tracts, [this](mitk::DataNode* node) {
        const int type = IntOf(node, ColorTypeKey, -1);
        if (type == -1)
          return;
        m_Callback.m_Running = false;
        for (mitk::DataNode* child : m_DataManager.GetNodesInTree(node, true, false))
          child->SetIntProperty(ColorTypeKey, type);
        ResetCategoryTriggers(node);
      });
    }

    void FibersColors::SetROIsCategoryActions(mitk::DataNode* rois)
    {
      // A request of 1 shuffles the colours of all children; any other nonzero value shuffles only
      // children that are 3D binary masks. Only the shuffle trigger is reset afterwards.
      m_Callback.Add<int>(ShuffleColorKey, 0, rois, [this](mitk::DataNode* node) {
        const int request = IntOf(node, ShuffleColorKey, 0);
        if (request == 0)
          return;
        std::vector<mitk::DataNode*> children = m_DataManager.GetNodesInTree(node, true, false);
        if (request != 1)
        {
          auto isMask = IsMaskPredicate();
          std::vector<mitk::DataNode*> masks;
          for (mitk::DataNode* child : children)
            if (isMask->CheckNode(child))
              masks.push_back(child);
          children.swap(masks);
        }
        Color::ShuffleColors(children);
        node->SetIntProperty(ShuffleColorKey, 0);
      });
    }

    void FibersColors::SetFibersActions(mitk::DataNode* node)
    {
      // Setting a real colour on a fiber node switches its bundle to uniform coloring and clears
      // any pending type request.
      m_Callback.Add(ColorKey, node, [this](mitk::DataNode* fibers) {
        float rgb[3] = {-1, -1, -1};
        if (!ColorOf(fibers, rgb) || rgb[0] == -1.0f)
          return;
        UpdateColorCoding(fibers, mitk::FilteredFiberBundle::UNIFORM);
        fibers->SetIntProperty(ColorTypeKey, -1);
      });
      // An unknown type only logs a warning. Anatomy coloring without an anatomy is refused. Any
      // other type is applied, and the colour is set to -1 so that the colour handler ignores it.
      // In every case the type trigger returns to -1.
      m_Callback.Add<int>(ColorTypeKey, -1, node, [this](mitk::DataNode* fibers) {
        const int type = IntOf(fibers, ColorTypeKey, -1);
        if (type == -1)
          return;
        if (!IsKnownColoring(type))
          MITK_WARN << "Unknown color coding " << type << " requested on " << fibers->GetName();
        else if (!RefusesAnatomy(fibers, static_cast<Coloring>(type)))
        {
          UpdateColorCoding(fibers, static_cast<Coloring>(type));
          fibers->SetColor(-1.0f, -1.0f, -1.0f);
        }
        fibers->SetIntProperty(ColorTypeKey, -1);
      });
    }

    void FibersColors::SetColorCoding(mitk::DataNode* node, Coloring coloring) const
    {
      UpdateColorCoding(node, coloring);
    }

    // After the coloring is applied, this bundle loses any level-window handlers it had. For
    // anatomy coloring, handlers are then registered on the current anatomy, taking them away from
    // whichever bundle had them before. The smart pointer captured in the lambdas keeps the bundle
    // alive while they exist.
    void FibersColors::UpdateColorCoding(mitk::DataNode* node, Coloring coloring) const
    {
      mitk::FilteredFiberBundle* bundle = BundleOf(node);
      if (!bundle)
        return;
      if (RefusesAnatomy(node, coloring))
        return;
      bundle->ApplyColorCoding(node, m_Anat, coloring);
      DeleteLevelWindowCallbacks(bundle);
      if (coloring == mitk::FilteredFiberBundle::ANATOMY)
      {
        // Only the bundle recoloured last follows the level window.
        RemoveLevelWindowHandlers();
        m_LevelWindowAnat = m_Anat;
        m_LevelWindowBundle = bundle;
        mitk::FilteredFiberBundle::Pointer kept = bundle;
        m_Callback.Add(LevelWindowKey, m_Anat, [this, kept](mitk::DataNode*) { UpdateForLevelWindow(kept, true); });
        // Only a true value of the ended flag triggers a recolour.
        m_Callback.Add<bool>(LevelWindowEndedKey, false, m_Anat, [this, kept](mitk::DataNode* anatomy) {
          bool ended = false;
          anatomy->GetBoolProperty(LevelWindowEndedKey, ended);
          if (ended)
            UpdateForLevelWindow(kept, false);
        });
      }
      Recoloured(bundle);
    }

    bool FibersColors::RefusesAnatomy(const mitk::DataNode* node, Coloring coloring) const
    {
      if (coloring != mitk::FilteredFiberBundle::ANATOMY || m_Anat)
        return false;
      MITK_WARN << "Coloring " << node->GetName() << " by anatomy needs a reference anatomy; none is set.";
      return true;
    }

    // Bundles with at most LiveLevelWindowLimit fibers follow the level window live, while larger
    // ones recolour only when the change ends. For example, a large bundle returns early on a live
    // call (live true, small false) and recolours on the ended call (live false, small false).
    void FibersColors::UpdateForLevelWindow(mitk::FilteredFiberBundle* bundle, bool live) const
    {
      const bool small = bundle->GetNumFibers() <= LiveLevelWindowLimit;
      if (live != small)
        return;
      bundle->ColorFromAnat(m_Anat);
      Recoloured(bundle);
    }

    // The cut bundle takes over the source's coloring. For uniform coloring, the source colour is
    // copied first; if the source has none, white is used.
    void FibersColors::SetColorsAfterCut(const mitk::DataNode* source, const mitk::FilteredFiberBundle* sourceBundle,
                                         mitk::DataNode* cut) const
    {
      if (sourceBundle->m_Coloring == mitk::FilteredFiberBundle::UNIFORM)
      {
        float rgb[3] = {1, 1, 1};
        if (ColorOf(source, rgb))
          cut->SetColor(rgb);
      }
      UpdateColorCoding(cut, sourceBundle->m_Coloring);
    }

    SurfaceColors::SurfaceColors(DataManager& dataManager, Callback& callback, FiberNodeMap& fiberNodes)
      : m_DataManager(dataManager), m_Callback(callback), m_FiberNodes(fiberNodes)
    {
    }

    void SurfaceColors::SetSurfaceActions(mitk::DataNode* node)
    {
      // A colour change turns off scalar visibility so that the uniform colour shows, and it
      // resets the colour-type trigger.
      m_Callback.Add(ColorKey, node, [](mitk::DataNode* surface) {
        surface->SetBoolProperty("scalar visibility", false);
        surface->Modified();
        surface->SetIntProperty(ColorTypeKey, -1);
      });
    }

    // A missing colour or a negative red, such as the -1 idle value, gives white.
    QColor GetInitialColor(const mitk::DataNode* node)
    {
      float rgb[3] = {-1, -1, -1};
      if (node && ColorOf(node, rgb) && rgb[0] >= 0.0f)
        return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
      return QColor(Qt::white);
    }

    // The reference node's uniformColor property takes precedence over the node's own colour.
    QColor GetInitialColor(const mitk::DataNode* node, const mitk::DataNode* reference)
    {
      float rgb[3] = {0, 0, 0};
      if (reference && reference->GetColor(rgb, nullptr, "uniformColor"))
        return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
      return GetInitialColor(node);
    }
  } // namespace Fiber
} // namespace Orvek
