// The glare toward the sun on the high-end renderer: a 2 x 2 quad spread over the whole
// screen, drawn additively after the scene so the glow pass takes it. A warm bloom around the
// sun's screen point, a horizontal streak and a faint veil over the picture when looking into
// the sun, all dimmed by what the planets leave of it.
#pragma render additive no_depth_test no_depth_write cull_none
uniform vec2 sun_uv = vec2(0.5, 0.5);  // fraction of the view, y down
uniform float glow = 0.0;              // 0..1 by how straight the view looks into the sun
uniform float planet_vis = 1.0;        // 1 - the planets' occlusion
uniform vec2 screen_px = vec2(1280.0, 720.0);

#vertex
void main() {
  vx_v_uv = vx_uv;
  vx_v_world_position = vec3(0.0);
  vx_v_normal = vec3(0.0, 0.0, 1.0);
  vx_v_uv2 = vx_uv2;
  vx_v_color = vec4(1.0);
  vx_v_custom = vec4(0.0);
  gl_Position = vec4(vx_position.xy, 0.0, 1.0);
}

#fragment
void main() {
  float g = glow * planet_vis;
  if (g <= 0.0005) discard;
  vec2 px = vec2(gl_FragCoord.x, screen_px.y - gl_FragCoord.y);  // y down, as sun_uv
  vec2 sun = sun_uv * screen_px;
  float k = screen_px.y / 1080.0;
  vec2 d = (px - sun) / max(k, 0.001);
  float r = length(d);
  vec3 warm = vec3(1.0, 0.93, 0.78);
  float core = exp(-r / 38.0) * 1.6;
  float bloom = exp(-r / 200.0) * 0.35 + exp(-r / 600.0) * 0.06;
  float streak = exp(-abs(d.y) / 6.0) * exp(-abs(d.x) / (520.0 + 380.0 * g)) * 0.45;
  float veil = smoothstep(0.55, 1.0, glow) * 0.025;
  vec3 c = warm * (core + bloom + veil) + vec3(1.0, 0.95, 0.85) * streak;
  vx_frag_color = vec4(c * g, 1.0);
}
