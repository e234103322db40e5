#pragma once

// Node and data property keys that the framework itself reads or writes and that other
// libraries share with it. Scene files store these texts: never change a value.
namespace mitk
{
  namespace PropertyKeys
  {
    // Display name of a node (string).
    inline constexpr const char* Name = "name";
    // Drawn at all (bool, per renderer; true when absent).
    inline constexpr const char* Visible = "visible";
    // Display colour (ColorProperty).
    inline constexpr const char* Color = "color";
    // Display opacity 0..1 (float).
    inline constexpr const char* Opacity = "opacity";
    // Drawing and picking order: higher layers lie above (int).
    inline constexpr const char* Layer = "layer";
    // Line width in pixels of line drawings (float).
    inline constexpr const char* LineWidth = "line width";
    // Interaction may pick the node (bool).
    inline constexpr const char* Pickable = "pickable";
    // Marks a node selected in a view (bool).
    inline constexpr const char* Selected = "selected";
    // A node the application made for itself (planes, handles), hidden from node lists (bool).
    inline constexpr const char* HelperObject = "helper object";
    // False keeps a node out of the world bounds that views are fitted to (bool).
    inline constexpr const char* IncludeInBoundingBox = "includeInBoundingBox";
    // File a node's data was loaded from (string, set by the generic open).
    inline constexpr const char* FullPath = "full_path";
    // File a data object was saved to (string on the data, set by the generic save).
    inline constexpr const char* Path = "path";
    // Image intensity window (LevelWindowProperty).
    inline constexpr const char* LevelWindow = "levelwindow";
    // Lookup table of a grey image (LookupTableProperty).
    inline constexpr const char* LookupTable = "LookupTable";
    // Shows an image as a mask in its colour (bool).
    inline constexpr const char* Binary = "binary";
  }
}
