// Placeholder translation unit so that the folder library always has a source.
namespace rzui { int Placeholder() { return 0; } }
