// A planet's body. The ground is displaced in the vertex stage with the planet noise (put in
// front of this file by the planet builder) exactly as SpaceScene::ground_radius computes it on
// the processor, scaled by "approach", so ships stand on the ground that is drawn: keep the
// two in step. The fragment stage colours the ground from the same noise value (seas, shores,
// land, ice; bands on a gas giant; grey highlands and dark plains on a rock), adds clouds,
// glowing lava and a thin atmospheric rim, and lights it by the sun.
#pragma render opaque cull_back
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);  // toward the sun
uniform float style = 0.0;                         // 0 terrestrial, 1 gas giant, 2 cratered rock
uniform float surface_scale = 3.5;
uniform float displace_amount = 0.03;
uniform float cloud_amount = 0.55;
uniform float atmo_strength = 1.0;
uniform float detail = 1.0;                        // 0: the cheaper look of touch devices
uniform float has_water = 1.0;
uniform float lava = 0.0;
uniform float approach = 0.0;                      // 0 far out, 1 near the ground
uniform vec4 ocean = vec4(0.02, 0.1, 0.3, 1.0);
uniform vec4 land = vec4(0.16, 0.34, 0.14, 1.0);
uniform vec4 sand = vec4(0.45, 0.38, 0.22, 1.0);
uniform vec4 ice = vec4(0.85, 0.9, 0.96, 1.0);
uniform vec4 atmo = vec4(0.35, 0.6, 1.0, 1.0);

// The relief of a direction in the planet's own frame, as a fraction of the radius; th is the
// noise value the colours are read from.
float planet_relief(vec3 dir, out float th) {
  if (style > 1.5) {
    float hh = clamp(pn_moon(dir, surface_scale), -0.5, 0.35);
    th = hh;
    return hh * displace_amount * approach;
  }
  th = pn_warped(dir * surface_scale);
  if (has_water > 0.5 && th < 0.49) return 0.0;
  return (th - 0.5) * 2.0 * displace_amount * approach;
}

#vertex
out vec3 p_dir;
out float p_th;
flat out vec3 p_center;
void main() {
  vec3 dir = normalize(vx_position);
  float th;
  float h = planet_relief(dir, th);
  mat4 model = vx_model_matrix();
  vec4 wp = model * vec4(dir * length(vx_position) * (1.0 + h), 1.0);
  vx_v_world_position = wp.xyz;
  vx_v_normal = vx_world_normal(model, dir);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color;
  vx_v_custom = vec4(0.0);
  p_dir = dir;
  p_th = th;
  p_center = (model * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  gl_Position = vx_view_projection * wp;
}

#fragment
in vec3 p_dir;
in float p_th;
flat in vec3 p_center;

vec3 ground_color(vec3 dir, float th) {
  if (style > 1.5) {
    // Rock: dark plains in the broad lows of the noise, bright crater rims.
    float plains = smoothstep(0.45, 0.6, pn_fbm(dir * surface_scale * 0.8 + vec3(3.0)));
    vec3 c = mix(land.rgb, ocean.rgb, plains * 0.8);
    c = mix(c, sand.rgb, clamp(th * 2.5, 0.0, 1.0));
    return mix(c, ice.rgb, smoothstep(-0.05, -0.3, th) * 0.3);
  }
  if (style > 0.5) {
    // Gas giant: bands along the spin axis, stirred by the noise.
    float swirl = pn_fbm(dir * surface_scale * 1.5 + vec3(0.0, vx_time * 0.004, 0.0));
    float b = dir.y * 7.0 + (swirl - 0.5) * 2.4 + (th - 0.5) * 1.2;
    float k = 0.5 + 0.5 * sin(b * 3.14159);
    vec3 c = mix(ocean.rgb, land.rgb, smoothstep(0.1, 0.6, k));
    c = mix(c, sand.rgb, smoothstep(0.55, 0.9, k));
    return mix(c, ice.rgb, smoothstep(0.85, 1.0, k) * 0.6);
  }
  if (has_water > 0.5 && th < 0.49) {
    float deep = smoothstep(0.49, 0.32, th);
    return mix(ocean.rgb * 1.6, ocean.rgb * 0.7, deep);
  }
  float lat = abs(dir.y);
  vec3 c = mix(sand.rgb, land.rgb, smoothstep(0.49, 0.53, th));
  c = mix(c, sand.rgb * 0.9, smoothstep(0.6, 0.68, th));
  float snow = max(smoothstep(0.68, 0.74, th), smoothstep(0.82, 0.9, lat + (th - 0.5) * 0.5));
  return mix(c, ice.rgb, snow);
}

void main() {
  vec3 dir = normalize(p_dir);
  float th = p_th;
  // Colours read the noise per pixel where detail allows: sharper coasts than the vertices.
  if (detail > 0.5 && style < 1.5) th = pn_warped(dir * surface_scale);
  vec3 albedo = ground_color(dir, th);

  vec3 up = normalize(vx_v_world_position - p_center);
  vec3 facet = normalize(cross(dFdx(vx_v_world_position), dFdy(vx_v_world_position)));
  if (dot(facet, up) < 0.0) facet = -facet;
  vec3 n = normalize(mix(up, facet, 0.75 * approach));
  vec3 l = normalize(sun_dir);
  float diffuse = max(dot(n, l), 0.0);
  float day = smoothstep(-0.15, 0.3, dot(up, l));

  // Clouds: a slowly turning layer of the same noise family, thinner over land on a dry world.
  float clouds = 0.0;
  if (cloud_amount > 0.001 && style < 1.5) {
    float c = pn_fbm(dir * surface_scale * 2.2 + vec3(vx_time * 0.003, 0.0, 0.0));
    clouds = smoothstep(1.0 - cloud_amount * 0.62, 1.08 - cloud_amount * 0.5, c) * (1.0 - approach * 0.7);
  }
  vec3 lit = albedo * (diffuse * vx_sun_color + vx_ambient * 0.35);
  lit = mix(lit, vec3(1.0) * (diffuse * 0.95 + 0.05) * max(vx_sun_color, vec3(0.6)), clouds);

  // Lava: glowing lows that light the night side too.
  if (lava > 0.5) {
    float glow = smoothstep(0.5, 0.38, th) + 0.35 * smoothstep(0.06, 0.0, abs(th - 0.56));
    lit += sand.rgb * glow * 3.0 * (1.0 - clouds);
  }

  // The atmosphere's rim, seen from outside.
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float rim = pow(1.0 - max(dot(up, v), 0.0), 3.0) * atmo_strength * day;
  lit += atmo.rgb * rim * 0.8;

  vx_frag_color = vec4(vx_fog(lit, vx_v_world_position), 1.0);
}
