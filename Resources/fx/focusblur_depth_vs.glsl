#version 120
// The distance from the eye, mapped from depthRange (near, far) to 0..1.
uniform mat4 worldViewProj;
uniform mat4 worldView;
uniform vec2 depthRange;
varying float depth;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    float eye = -(worldView * gl_Vertex).z;
    depth = (eye - depthRange.x) / max(depthRange.y - depthRange.x, 0.0001);
}
