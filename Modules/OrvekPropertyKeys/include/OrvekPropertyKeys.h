#pragma once

// Node property and array names that more than one product library reads or writes.
// Scene files and other tools store these texts: never change a value.
// Keys that only one library uses stay private to it.
namespace Orvek
{
  namespace PropertyKeys
  {
    // The one anatomy image that fibers are drawn against and colored from.
    inline constexpr const char* Anat = "Anat";
    // RGB image cached on a 4-D image node (the spelling is stored in scenes).
    inline constexpr const char* TessorRGBImage = "Tessor RGB Image";
    // Stable id of a node; tract groups link their regions and masks through it.
    inline constexpr const char* UUID = "UUID";
    // Mutes every callback registered on a node's properties.
    inline constexpr const char* DisableCallback = "DisableCallback";
    // Current color coding of a fiber node (FilteredFiberBundle::Coloring as int).
    inline constexpr const char* ColorCoding = "ColorCoding";
    // Marks a 4-D image that must not be taken for a peaks image.
    inline constexpr const char* NotAPeaks = "NotAPeaks";
    // Category of a group node: "Anatomies", "Tracts" or "ROIs".
    inline constexpr const char* CategoryGroup = "CategoryGroup";
    // Marks a node that holds a selection object (cuboid, ellipsoid, cylinder, cone).
    inline constexpr const char* SelectionROI = "SelectionROI";
    // Links an active-region node to its region (the region's "UUID").
    inline constexpr const char* ROIUUID = "ROI_UUID";
    // Links a surface made from a binary mask to the mask (the mask's "UUID").
    inline constexpr const char* MaskUUID = "MASK_UUID";
    // Trigger properties of fiber nodes and tract groups (bool, idle false).
    inline constexpr const char* CreateNewTractGroup = "CreateNewTractGroup";
    inline constexpr const char* EditActiveROIs = "EditActiveROIs";
    inline constexpr const char* Duplicate = "Duplicate";
    // Colour requests: the coding to apply (int, FilteredFiberBundle::Coloring; -1 none) and, on a
    // category node, distinct colours for its children (int, idle 0; 2: the masks only).
    inline constexpr const char* ColorType = "ColorType";
    inline constexpr const char* ShuffleColor = "ShuffleColor";
  }

  namespace ArrayNames
  {
    // Per-point RGBA colors of a fiber poly data.
    inline constexpr const char* FiberColors = "FIBER_COLORS";
  }
}
