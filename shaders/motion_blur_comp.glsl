// The motion-blur pass (src/effects/motion_blur_effect.h): each pixel becomes the mean of
// `vx_pass_samples` taps spread evenly over the stretch its surface crossed during the last
// frame, centred on it, the stretch scaled by `vx_pass_strength`. A cut or a teleport gives
// one huge motion vector; the reach is capped so such a frame smears, not tears.
#compute
const float MAX_REACH = 0.06;  // of the taller side, in pixels per frame

void main() {
  ivec2 size = ivec2(vx_pass_width, vx_pass_height);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  vec2 uv = (vec2(p) + 0.5) / vec2(size);
  vec2 reach = texture(vx_velocity, uv).xy * vec2(size) * vx_pass_strength;
  float len = length(reach);
  float cap = MAX_REACH * float(max(size.x, size.y));
  if (len > cap) reach *= cap / len;
  int n = clamp(vx_pass_samples, 1, 32);
  if (n < 2 || len < 0.5) return;
  vec4 centre = imageLoad(vx_color_image, p);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < n; ++i) {
    float t = float(i) / float(n - 1) - 0.5;
    ivec2 q = clamp(p + ivec2(round(reach * t)), ivec2(0), size - 1);
    sum += imageLoad(vx_color_image, q).rgb;
  }
  imageStore(vx_color_image, p, vec4(sum / float(n), centre.a));
}
