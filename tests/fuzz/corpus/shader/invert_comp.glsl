// Test pass: turns every pixel of the view's colour to 1 - colour (in linear light).
#compute
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(vx_pass_width) || p.y >= int(vx_pass_height)) return;
  vec4 c = imageLoad(vx_color_image, p);
  imageStore(vx_color_image, p, vec4(vec3(1.0) - clamp(c.rgb, 0.0, 1.0), c.a));
}
